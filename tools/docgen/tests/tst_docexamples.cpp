// The examples of the reference pages, run in the staged programs: each
// must give what its page shows (docs/README.md, "Examples that run"). The
// pages are those the generators write, so what a reader sees is what
// runs. The runner's own page (tests/examples/runner.md) shows, in both
// editions, that a result which differs is found and named by its line.
// The guide's blocks run in the staged sample, where they stand.

#include <QDirIterator>
#include <QFile>
#include <QtTest>

#include <memory>

#include "vorndocexamplereader.h"
#include "vorndocexamplerun.h"
#include "vorndocfixture.h"
#include "vorndocfixtures.h"
#include "vorndocguidecheck.h"
#include "vorndocguiderun.h"
#include "vorndocsamplefixture.h"

Q_DECLARE_METATYPE(VornDocFixture::Edition)

namespace {

// Each message on its own line, whole: QtTest cuts a long failure text.
bool noneOf(const QStringList& failures)
{
    for (const QString& failure : failures)
        qWarning().noquote() << failure;
    return failures.isEmpty();
}

QString sourcePath(const QString& relative)
{
    return QStringLiteral(VORN_SOURCE_DIR "/") + relative;
}

QByteArray readSource(const QString& relative)
{
    QFile file(sourcePath(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The folder of a page below docs/reference, for the counts.
QString folderOf(const QString& page)
{
    const QString below = page.mid(int(qstrlen("docs/reference/")));
    const QStringList parts = below.split(QLatin1Char('/'));
    return parts.size() > 2 && parts.first() == QLatin1String("plugins") ? parts.mid(0, 2).join(QLatin1Char('/'))
                                                                          : parts.first();
}

// The runner's page: where each result that must be found differing stands.
const char kRunnerPage[] = "tools/docgen/tests/examples/runner.md";
const int kDifferingLines[] = {21, 22, 23, 24, 31, 32, 37};
// Its last example stops at line 37 with an error the post reports.
const int kScriptErrorLine = 37;
// The results the runner's page waits for in vain come within this.
constexpr int kRunnerBoundMs = 3000;

}  // namespace

class tst_DocExamples : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyExampleShowsAResult();
    void examplesGiveWhatTheyShow_data();
    void examplesGiveWhatTheyShow();
    void runnerNamesWhatDiffers_data();
    void runnerNamesWhatDiffers();
    void guideBlocksRunInTheSample();
    void guideRowsNameTestsThatExist();

private:
    QList<VornDocExample> m_examples;
    QStringList m_readErrors;
};

void tst_DocExamples::initTestCase()
{
    QDirIterator pages(sourcePath(QStringLiteral("docs/reference")), {QStringLiteral("*.md")}, QDir::Files,
                       QDirIterator::Subdirectories);
    QStringList paths;
    while (pages.hasNext())
        paths << QDir(QStringLiteral(VORN_SOURCE_DIR)).relativeFilePath(pages.next());
    paths.sort();
    QMap<QString, int> read;
    QMap<QString, int> running;
    for (const QString& page : paths) {
        QStringList errors;
        const QList<VornDocExample> examples = VornDocExampleReader::read(page, readSource(page), errors);
        if (examples.isEmpty())
            continue;
        read[folderOf(page)] += examples.size();
        if (!VornDocFixtures::joined(page))
            continue;
        running[folderOf(page)] += examples.size();
        m_examples << examples;
        m_readErrors << errors;
    }
    QVERIFY2(!m_examples.isEmpty(), "no example found under docs/reference");
    for (const QString& folder : VornDocFixtures::joinedFolders())
        read[folderOf(folder + QStringLiteral("/"))] += 0;
    for (auto it = read.constBegin(); it != read.constEnd(); ++it)
        qInfo().noquote() << QStringLiteral("%1: %2 examples, %3 run").arg(it.key()).arg(it.value()).arg(running.value(it.key()));
}

void tst_DocExamples::everyExampleShowsAResult()
{
    QVERIFY2(noneOf(m_readErrors), "examples that show no result (above)");
}

void tst_DocExamples::examplesGiveWhatTheyShow_data()
{
    QTest::addColumn<QString>("kind");
    for (const QString& kind : VornDocFixtures::kinds())
        QTest::newRow(qPrintable(kind)) << kind;
}

void tst_DocExamples::examplesGiveWhatTheyShow()
{
    QFETCH(QString, kind);
    QList<VornDocExample> examples;
    for (const VornDocExample& example : m_examples) {
        if (VornDocFixtures::kindOf(example.page) == kind && !example.shown.isEmpty())
            examples << example;
    }
    if (examples.isEmpty())
        QSKIP("no page of a joined folder has this fixture");
    std::unique_ptr<VornDocFixture> fixture = VornDocFixtures::make(kind);
    if (!fixture->unavailable().isEmpty())
        QSKIP(qPrintable(fixture->unavailable()));
    VornDocExampleRun run(std::move(fixture), examples);
    QVERIFY2(noneOf(run.run()), "results that differ from what the pages show (above)");
}

void tst_DocExamples::runnerNamesWhatDiffers_data()
{
    QTest::addColumn<VornDocFixture::Edition>("edition");
    QTest::newRow("VornService") << VornDocFixture::Edition::Service;
    QTest::newRow("VornGui") << VornDocFixture::Edition::Desktop;
}

void tst_DocExamples::runnerNamesWhatDiffers()
{
    QFETCH(VornDocFixture::Edition, edition);
    QStringList errors;
    const QList<VornDocExample> examples =
        VornDocExampleReader::read(QLatin1String(kRunnerPage), readSource(QLatin1String(kRunnerPage)), errors);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(QLatin1Char('\n'))));
    VornDocExampleRun run(std::make_unique<VornDocSampleFixture>(edition), examples, kRunnerBoundMs);
    const QStringList failures = run.run();
    QStringList expected;
    for (int line : kDifferingLines)
        expected << QStringLiteral("%1:%2: ").arg(QLatin1String(kRunnerPage)).arg(line);
    QStringList found;
    for (const QString& failure : failures)
        found << failure.left(failure.indexOf(QLatin1String(": ")) + 2);
    qInfo().noquote() << failures.join(QLatin1Char('\n'));
    QStringList scriptErrors = failures.filter(QStringLiteral("reported a script error"));
    QCOMPARE(scriptErrors.size(), 1);
    QVERIFY2(scriptErrors.first().startsWith(QStringLiteral("%1:%2: ").arg(QLatin1String(kRunnerPage)).arg(kScriptErrorLine)),
             qPrintable(scriptErrors.first()));
    found.removeOne(scriptErrors.first().left(scriptErrors.first().indexOf(QLatin1String(": ")) + 2));
    QCOMPARE(found, expected);
}

void tst_DocExamples::guideBlocksRunInTheSample()
{
    VornDocGuideRun run(VornDocGuideCheck::blocks(readSource(QStringLiteral("docs/guide.md"))));
    const QStringList failures = run.run();
    qInfo().noquote() << run.howChecked().join(QLatin1Char('\n'));
    QVERIFY2(noneOf(failures), "guide blocks that did not run as their rows say (above)");
}

// A row's "checked by" names a test function of the tree.
void tst_DocExamples::guideRowsNameTestsThatExist()
{
    QStringList missing;
    for (const VornDocGuideRun::Row& row : VornDocGuideRun::rows()) {
        if (!row.checkedBy)
            continue;
        const QStringList named = QString::fromLatin1(row.checkedBy).split(QStringLiteral("::"));
        QString found;
        for (const char* folder : {"tests", "src", "plugins", "tools", "prj"}) {
            QDirIterator files(sourcePath(QLatin1String(folder)), {named.first() + QStringLiteral(".cpp")}, QDir::Files,
                               QDirIterator::Subdirectories);
            if (files.hasNext())
                found = QString::fromUtf8(readSource(QDir(QStringLiteral(VORN_SOURCE_DIR)).relativeFilePath(files.next())));
        }
        if (!found.contains(QStringLiteral("::%1()").arg(named.value(1))))
            missing << QLatin1String(row.checkedBy);
    }
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("no such test function: ") + missing.join(QStringLiteral(", "))));
}

QTEST_GUILESS_MAIN(tst_DocExamples)
#include "tst_docexamples.moc"
