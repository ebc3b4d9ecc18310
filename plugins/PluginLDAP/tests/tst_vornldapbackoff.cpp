/*
 * Drives VornLdapBackoff with made-up times in milliseconds, so no test has to wait or reach a
 * server. A failure reported through noAnswer() opens a spell for that directory, verdict()
 * refuses calls until the interval has passed, and answered() or an interval of 0 ends the spell.
 * The tests build a fresh object each time, so no spell carries over from one to another.
 */
#include <QtTest>

#include <ldap.h>

#include "vornldapbackoff.h"

// The directories left alone after they did not answer: when a call is
// answered at once, when the directory is tried again, and what ends a
// spell. Times are given, as the plug-in gives its clock's.
class tst_VornLdapBackoff : public QObject
{
    Q_OBJECT
private slots:
    void whatDidNotAnswer_data();
    void whatDidNotAnswer();
    void refusedWithinTheInterval_data();
    void refusedWithinTheInterval();
    void spellGoesOnUntilAnAnswer();
    void intervalBounds_data();
    void intervalBounds();
    void offEndsEverySpell();
    void listKeepsTheNewest();
};

namespace {

const QString kDirectory = QStringLiteral("ldap://dc1.example:389");
const VornLdapBackoff::Failure kTimedOut{LDAP_TIMEOUT, QStringLiteral("Timed out")};

} // namespace

void tst_VornLdapBackoff::whatDidNotAnswer_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("opening");
    QTest::addColumn<bool>("noAnswer");
    // A time-out counts even when no connection is being opened. LDAP_SERVER_DOWN counts only
    // during opening, as the next two rows show.
    QTest::newRow("time-out") << LDAP_TIMEOUT << false << true;
    QTest::newRow("no connection") << LDAP_SERVER_DOWN << true << true;
    QTest::newRow("a link that broke") << LDAP_SERVER_DOWN << false << false;
    // An error code sent back by the server is still an answer, so a wrong password or a busy
    // server starts no spell.
    QTest::newRow("wrong password") << LDAP_INVALID_CREDENTIALS << true << false;
    QTest::newRow("server busy") << LDAP_BUSY << true << false;
    QTest::newRow("TLS refused") << LDAP_CONNECT_ERROR << true << false;
    QTest::newRow("success") << LDAP_SUCCESS << true << false;
}

void tst_VornLdapBackoff::whatDidNotAnswer()
{
    QFETCH(int, code);
    QFETCH(bool, opening);
    QFETCH(bool, noAnswer);
    QCOMPARE(VornLdapBackoff::isNoAnswer(code, opening), noAnswer);
}

void tst_VornLdapBackoff::refusedWithinTheInterval_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<qint64>("atMs");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<qint64>("remainingMs");
    // The failure is noted at 1000 and the default interval is 30000, so the spell covers 1000 to
    // 30999. At 31000 nothing remains and the directory may be tried again.
    QTest::newRow("at once") << kDirectory << qint64(1000) << true << qint64(30000);
    QTest::newRow("just before the end") << kDirectory << qint64(30999) << true << qint64(1);
    QTest::newRow("at the end") << kDirectory << qint64(31000) << false << qint64(0);
    // Directories are matched without regard to letter case, but a different host, or a different
    // scheme and port, is a directory of its own.
    QTest::newRow("letter case of the URI") << kDirectory.toUpper() << qint64(1000) << true << qint64(30000);
    QTest::newRow("another directory") << QStringLiteral("ldap://dc2.example:389") << qint64(1000) << false << qint64(0);
    QTest::newRow("another port") << QStringLiteral("ldaps://dc1.example:636") << qint64(1000) << false << qint64(0);
}

void tst_VornLdapBackoff::refusedWithinTheInterval()
{
    QFETCH(QString, asked);
    QFETCH(qint64, atMs);
    QFETCH(bool, refused);
    QFETCH(qint64, remainingMs);
    VornLdapBackoff backoff;
    // True means that this failure began a new spell.
    QVERIFY(backoff.noAnswer(kDirectory, kTimedOut, 1000));
    const VornLdapBackoff::Verdict verdict = backoff.verdict(asked, atMs);
    QCOMPARE(verdict.refused, refused);
    QCOMPARE(verdict.remainingMs, remainingMs);
    // The stored failure is compared only for a refusal; the other rows make no demand on it.
    if (refused) {
        QCOMPARE(verdict.failure.code, LDAP_TIMEOUT);
        QCOMPARE(verdict.failure.text, QStringLiteral("Timed out"));
    }
}

void tst_VornLdapBackoff::spellGoesOnUntilAnAnswer()
{
    VornLdapBackoff backoff;
    QVERIFY(backoff.noAnswer(kDirectory, kTimedOut, 0));
    // Tried again after the interval, no answer: the same spell, counted
    // from this try, with its error.
    const VornLdapBackoff::Failure down{LDAP_SERVER_DOWN, QStringLiteral("Can't contact LDAP server")};
    // False means that the spell was already running. The interval restarts at 30000, so refusal
    // lasts through 59999, and the newer error replaces the first.
    QVERIFY(!backoff.noAnswer(kDirectory, down, 30000));
    QCOMPARE(backoff.verdict(kDirectory, 59999).failure.code, LDAP_SERVER_DOWN);
    QVERIFY(!backoff.verdict(kDirectory, 60000).refused);
    // An answer closes the spell, so the next failure counts as a new one and returns true again.
    backoff.answered(kDirectory);
    QVERIFY(backoff.noAnswer(kDirectory, kTimedOut, 60001));
}

void tst_VornLdapBackoff::intervalBounds_data()
{
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("read");
    // Values are clamped to the range 0 to 3600000, so a negative one reads back as 0, which turns
    // the backoff off.
    QTest::newRow("negative") << -1 << 0;
    QTest::newRow("a second") << 1000 << 1000;
    QTest::newRow("above an hour") << 3600001 << 3600000;
}

void tst_VornLdapBackoff::intervalBounds()
{
    QFETCH(int, written);
    QFETCH(int, read);
    VornLdapBackoff backoff;
    QCOMPARE(backoff.intervalMs(), VornLdapBackoff::kDefaultIntervalMs);
    backoff.setIntervalMs(written);
    QCOMPARE(backoff.intervalMs(), read);
}

void tst_VornLdapBackoff::offEndsEverySpell()
{
    VornLdapBackoff backoff;
    QVERIFY(backoff.noAnswer(kDirectory, kTimedOut, 0));
    backoff.setIntervalMs(0);
    // With the interval at 0 a failure opens no spell, hence false.
    QVERIFY(!backoff.noAnswer(kDirectory, kTimedOut, 1));
    backoff.setIntervalMs(60000);
    // Had the failure from time 0 been kept, the new interval of 60000 would still refuse at 2.
    // Turning the backoff off therefore drops spells for good and does not just pause them.
    QVERIFY(!backoff.verdict(kDirectory, 2).refused);
}

void tst_VornLdapBackoff::listKeepsTheNewest()
{
    VornLdapBackoff backoff;
    // Ten more directories than the list holds, each failing one millisecond after the one before,
    // so the lowest numbers are the oldest.
    const int count = VornLdapBackoff::kMostDirectories + 10;
    for (int i = 0; i < count; ++i)
        QVERIFY(backoff.noAnswer(QStringLiteral("ldap://dc%1:389").arg(i), kTimedOut, i));
    // All are asked at the same time, count. As long as that is below the default interval, no
    // spell has run out, and a directory that is not refused must have been pushed off the list.
    int kept = 0;
    for (int i = 0; i < count; ++i)
        kept += backoff.verdict(QStringLiteral("ldap://dc%1:389").arg(i), count).refused ? 1 : 0;
    QCOMPARE(kept, VornLdapBackoff::kMostDirectories);
    QVERIFY(!backoff.verdict(QStringLiteral("ldap://dc0:389"), count).refused);
    QVERIFY(backoff.verdict(QStringLiteral("ldap://dc%1:389").arg(count - 1), count).refused);
}

// No application object is created, as nothing here needs an event loop.
QTEST_APPLESS_MAIN(tst_VornLdapBackoff)

#include "tst_vornldapbackoff.moc"
