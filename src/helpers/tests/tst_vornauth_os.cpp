/*
 * Checks that VornAuth_Os names itself "auth", takes its parent, and answers testAuth() with -1.
 * The refusal is tried with logging on, where two lines must appear, and with logging off, where
 * none may.
 */
#include <QtTest>

#include "loglines.h"
#include "vornauth_os.h"

// The operating-system check refuses, every time, with its notice.
class tst_VornAuth_Os : public QObject
{
    Q_OBJECT
private slots:
    void named();
    void refusesWithItsNotice_data();
    void refusesWithItsNotice();

private:
    LogLines m_log;
};

void tst_VornAuth_Os::named()
{
    QObject parent;
    auto* auth = new VornAuth_Os(&parent);
    QCOMPARE(auth->objectName(), QStringLiteral("auth"));
    QCOMPARE(auth->parent(), &parent);
}

void tst_VornAuth_Os::refusesWithItsNotice_data()
{
    // The column only numbers the rows and is not fetched: the same check runs three times, each
    // with a new object.
    QTest::addColumn<int>("call");
    for (int call = 1; call <= 3; ++call)
        QTest::newRow(qPrintable(QStringLiteral("call %1").arg(call))) << call;
}

void tst_VornAuth_Os::refusesWithItsNotice()
{
    setLogThreshold(0);
    m_log.mark();
    VornAuth_Os auth;
    QCOMPARE(auth.testAuth(), QVariant(-1));
    const QStringList lines = m_log.lines();
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(0).contains(QStringLiteral(" +0 vornauth_os.cpp")));
    QVERIFY(lines.at(0).endsWith(QStringLiteral("testAuth() auth: в UNIX системах не работает механизм авторизации с "
                                                "системными пользователями")));
    QVERIFY(lines.at(1).endsWith(QStringLiteral("testAuth() auth: чтобы использовать стандартный алгоритм, включите в "
                                                "конфигурации vorn.xml: auth.type = 'vorn'")));
    // Silencing the log must not change the answer. The threshold stays at -1 afterwards, so each
    // row sets 0 again at its start.
    setLogThreshold(-1);
    m_log.mark();
    QCOMPARE(auth.testAuth(), QVariant(-1));
    QVERIFY(m_log.lines().isEmpty());
}

QTEST_GUILESS_MAIN(tst_VornAuth_Os)
#include "tst_vornauth_os.moc"
