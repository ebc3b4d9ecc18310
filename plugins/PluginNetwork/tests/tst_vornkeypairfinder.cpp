/*
 * Table-driven Qt test of VornKeyPairFinder::find(). A row gives the files of a folder, the search
 * arguments and the expected outcome; lay() turns the file list into a real temporary folder and
 * the search runs there. The outcome is checked twice over, in the returned pair and in the
 * failures handed to the callback. The keys and certificates are copied from TestCertificates,
 * which has to make them before the first row runs.
 */
#include <QtTest>

#include <QTemporaryDir>

#include "testcertificates.h"
#include "vornkeypairfinder.h"

// The key and certificate search of the host and the script servers over
// folders laid out for each case: order, certificate names, name rules of
// both matches, and files that do not load.
class tst_VORNKeyPairFinder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void find_data();
    void find();
};

namespace {

// "<name in the folder>=<file of the test set>", "garbage" for a file that
// holds no PEM at all.
bool lay(const QDir& folder, const QStringList& files)
{
    // An entry is cut at its first '='. For "b.pem=server.crt" the file b.pem becomes a copy of
    // the certificate of set "server": the ending of the source, not of the new name, chooses
    // between key and certificate.
    for (const QString& entry : files) {
        const QString name = entry.section(QLatin1Char('='), 0, 0);
        const QString source = entry.section(QLatin1Char('='), 1);
        if (source == QLatin1String("garbage")) {
            QFile file(folder.filePath(name));
            if (!file.open(QIODevice::WriteOnly) || file.write("no pem here\n") < 0)
                return false;
            continue;
        }
        const QString set = source.section(QLatin1Char('.'), 0, 0);
        const QString from = source.endsWith(QLatin1String(".key")) ? TestCertificates::key(set)
                                                                    : TestCertificates::certificate(set);
        // QFile::copy() does not overwrite, so a name listed twice in one row fails the layout.
        if (!QFile::copy(from, folder.filePath(name)))
            return false;
    }
    return true;
}

} // namespace

void tst_VORNKeyPairFinder::initTestCase()
{
    QVERIFY2(TestCertificates::make(), qPrintable(TestCertificates::error()));
}

void tst_VORNKeyPairFinder::find_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exact");
    QTest::addColumn<QString>("keyFile");
    QTest::addColumn<QString>("certificateFile");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<QStringList>("failures");

    // The b files are listed, and so created, before the a files; a search in creation order would
    // miss the expected a.key.
    const QStringList twoPairs {"b.key=server.key", "b.pem=server.crt", "a.key=self.key", "a.crt=self.crt"};
    for (const bool exact : {false, true}) {
        const QByteArray match = exact ? " (exact)" : " (filter)";
        QTest::newRow("first in name order" + match) << twoPairs << QString() << exact << "a.key" << "a.crt" << true
                                                     << QStringList();
        QTest::newRow("the name asked for" + match) << twoPairs << "b" << exact << "b.key" << "b.pem" << true
                                                    << QStringList();
        QTest::newRow(".crt before .pem" + match)
            << QStringList {"s.key=server.key", "s.pem=self.crt", "s.crt=server.crt"} << QString() << exact << "s.key"
            << "s.crt" << true << QStringList();
        // The key is asked for by its name without the last ending, "my.server", while its
        // certificate carries only the part before the first dot, "my".
        QTest::newRow("certificate up to the first dot" + match)
            << QStringList {"my.server.key=server.key", "my.crt=server.crt"} << "my.server" << exact
            << "my.server.key" << "my.crt" << true << QStringList();
        QTest::newRow("key without certificate" + match) << QStringList {"lone.key=server.key"} << QString() << exact
                                                         << QString() << QString() << false << QStringList();
        // The locked key is reported and the search goes on to b, so a loaded pair can come with a
        // failure entry.
        QTest::newRow("locked key passed over" + match)
            << QStringList {"a.key=locked.key", "a.crt=server.crt", "b.key=server.key", "b.crt=server.crt"} << QString()
            << exact << "b.key" << "b.crt" << true << QStringList {"key a.key"};
        // The paths stay filled in although nothing is loaded; they are empty only in the rows
        // where no pair is found.
        QTest::newRow("broken certificate" + match) << QStringList {"a.key=server.key", "a.crt=garbage"} << QString()
                                                    << exact << "a.key" << "a.crt" << false
                                                    << QStringList {"certificate a.crt"};
        QTest::newRow("broken key" + match) << QStringList {"a.key=garbage", "a.crt=server.crt"} << QString() << exact
                                            << "a.key" << "a.crt" << false << QStringList {"key a.key"};
    }
    // The filter reads the name as a pattern, letter case ignored; the
    // host's rule compares the name as it is.
    const QStringList upper {"VORN.KEY=server.key", "VORN.crt=server.crt"};
    QTest::newRow("letter case (filter)") << upper << "vorn" << false << "VORN.KEY" << "VORN.crt" << true
                                          << QStringList();
    QTest::newRow("letter case (exact)") << upper << "vorn" << true << QString() << QString() << false << QStringList();
    // As a pattern "?" fits both a and b, and name order picks a; taken literally it names
    // neither.
    QTest::newRow("pattern (filter)") << twoPairs << "?" << false << "a.key" << "a.crt" << true << QStringList();
    QTest::newRow("pattern (exact)") << twoPairs << "?" << true << QString() << QString() << false << QStringList();
}

void tst_VORNKeyPairFinder::find()
{
    QFETCH(QStringList, files);
    QFETCH(QString, name);
    QFETCH(bool, exact);
    QFETCH(QString, keyFile);
    QFETCH(QString, certificateFile);
    QFETCH(bool, loaded);
    QFETCH(QStringList, failures);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(lay(QDir(dir.path()), files));
    QStringList reported;
    // A pass phrase that opens no locked key; the other keys need none.
    const VornKeyPairFinder::NameMatch match =
        exact ? VornKeyPairFinder::NameMatch::Exact : VornKeyPairFinder::NameMatch::Filter;
    const VornKeyPairFinder::Pair pair = VornKeyPairFinder::find(
        {dir.path(), name, QByteArrayLiteral("wrong"), match},
        [&reported](VornKeyPairFinder::Failure failure, const QString& path) {
            const bool key = failure == VornKeyPairFinder::Failure::Key;
            reported << (key ? QStringLiteral("key ") : QStringLiteral("certificate ")) + QFileInfo(path).fileName();
            // QVERIFY returns from the lambda only: a mismatch marks the test as failed, but the
            // search and the checks below still run.
            QVERIFY(VornKeyPairFinder::failureText(failure, path).endsWith(QStringLiteral(": ") + path));
        });
    QCOMPARE(QFileInfo(pair.keyPath).fileName(), keyFile);
    QCOMPARE(QFileInfo(pair.certificatePath).fileName(), certificateFile);
    QCOMPARE(pair.loaded(), loaded);
    // The key has to be null whenever the pair is not loaded, also in the broken certificate row,
    // where the key file itself is good.
    QCOMPARE(pair.key.isNull(), !loaded);
    // Compares order and number too, so a file reported twice fails the row.
    QCOMPARE(reported, failures);
    // Rows without a pair have an empty path, which is not absolute.
    if (!keyFile.isEmpty())
        QVERIFY(QFileInfo(pair.keyPath).isAbsolute());
}

QTEST_GUILESS_MAIN(tst_VORNKeyPairFinder)
#include "tst_vornkeypairfinder.moc"
