/*
 * Drives a script loader built separately on a started post's context, so that files can be
 * entered and left without evaluating them. Entering a file adds a record and makes its directory
 * current; leaving takes the newest record off again. The records are read back through the
 * engine's scriptEngine object, the way a script sees them. Plain file names are then looked up
 * against the current directory to show what entering changes.
 */
#include <QtTest>

#include "posthost.h"
#include "vornlog.h"
#include "vornpostscriptloader.h"

// The script loader on its own: the records of the files being evaluated,
// the directory they make current and the one restored after them.
class tst_VornPostScriptLoader : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void startsInTheGivenDirectory();
    void enteredFileBecomesCurrent();
    void outermostFileRestoresTheDirectoryBeforeIt();
    void nameWithoutDirectoryIsNoRecord();
    void plainNamesFollowTheCurrentDirectory_data();
    void plainNamesFollowTheCurrentDirectory();

private:
    // Reads one field of the newest record; it goes through the engine, so it tests what the
    // loader published there and not the loader's own state.
    QString record(const char* field) const;
    QString stuff(const QString& relative) const { return PostHost::path(QStringLiteral("stuff/") + relative); }

    PostHost m_host;
    VornPost* m_post = nullptr;
    QScriptEngine* m_engine = nullptr;
};

void tst_VornPostScriptLoader::init()
{
    setLogThreshold(2);
    QVERIFY(m_host.startServer());
    PostHost::writeFile(QStringLiteral("stuff/p/init.js"), "var started = true;\n");
    // The file lies in s/ and not in the post's own directory, so its plain name can be found only
    // while a file of s/ is entered.
    PostHost::writeFile(QStringLiteral("stuff/p/s/only.js"), "'only'");
    m_post = m_host.makePost("<post objectName='p' defDirs='stuff@p'><handlers init='init.js'/></post>");
    m_post->init();
    m_engine = m_post->scriptEngine();
    // Every later use of the engine in the tests takes it for granted, so a post that did not
    // start must fail here.
    QVERIFY(m_engine);
}

void tst_VornPostScriptLoader::cleanup()
{
    m_host.stop();
}

QString tst_VornPostScriptLoader::record(const char* field) const
{
    return m_engine->evaluate(QStringLiteral("scriptEngine.file.%1").arg(QLatin1String(field))).toString();
}

void tst_VornPostScriptLoader::startsInTheGivenDirectory()
{
    // Nothing creates this directory: the loader takes the given path as it is.
    const VornPostScriptLoader loader(m_post->context(), *m_post, stuff(QStringLiteral("start")));
    QCOMPARE(loader.currentScriptDir(), stuff(QStringLiteral("start")));
}

void tst_VornPostScriptLoader::enteredFileBecomesCurrent()
{
    VornPostScriptLoader loader(m_post->context(), *m_post, m_post->defDirs());
    // init() writes no a.js, so entering goes by the path alone and does not read the file.
    QVariantList records = loader.pushLoadedScript(m_engine, stuff(QStringLiteral("p/s/a.js")));
    QCOMPARE(records.size(), 1);
    QCOMPARE(loader.currentScriptDir(), stuff(QStringLiteral("p/s")));
    QCOMPARE(record("name"), QStringLiteral("a.js"));
    // The path is relative to the post's directory, stuff/p, and not to the current one.
    QCOMPARE(record("relative"), QStringLiteral("s/a.js"));
    // The loaded scripts are keyed by full path, with the relative path as the value.
    QCOMPARE(m_engine->evaluate(QStringLiteral("scriptEngine.loaded['%1']").arg(stuff(QStringLiteral("p/s/a.js"))))
                 .toString(),
             QStringLiteral("s/a.js"));
    // The list is passed by reference and shrinks by the record taken off; the engine's files must
    // shrink with it.
    loader.popLoadedScript(m_engine, records);
    QVERIFY(records.isEmpty());
    QCOMPARE(m_engine->evaluate(QStringLiteral("scriptEngine.files.length")).toInt32(), 0);
}

// Inner files leave the saved directory alone: leaving them makes their
// outer file's directory current, leaving the outermost the one before it.
void tst_VornPostScriptLoader::outermostFileRestoresTheDirectoryBeforeIt()
{
    VornPostScriptLoader loader(m_post->context(), *m_post, stuff(QStringLiteral("before")));
    QVariantList records = loader.pushLoadedScript(m_engine, stuff(QStringLiteral("p/s/a.js")));
    // Each push returns the whole list, outer file first, so the variable must be replaced by the
    // newest list before the pops.
    records = loader.pushLoadedScript(m_engine, stuff(QStringLiteral("q/b.js")));
    QCOMPARE(records.size(), 2);
    QCOMPARE(loader.currentScriptDir(), stuff(QStringLiteral("q")));
    // A file outside stuff/p is still given relative to it, by way of its parent directory.
    QCOMPARE(record("relative"), QStringLiteral("../q/b.js"));
    loader.popLoadedScript(m_engine, records);
    // The directory saved at the first push is not used yet, since a.js is still entered.
    QCOMPARE(loader.currentScriptDir(), stuff(QStringLiteral("p/s")));
    QCOMPARE(record("name"), QStringLiteral("a.js"));
    loader.popLoadedScript(m_engine, records);
    QCOMPARE(loader.currentScriptDir(), stuff(QStringLiteral("before")));
}

void tst_VornPostScriptLoader::nameWithoutDirectoryIsNoRecord()
{
    VornPostScriptLoader loader(m_post->context(), *m_post, stuff(QStringLiteral("before")));
    // An empty list means that nothing was entered, so the directory stays and there is nothing to
    // pop.
    QVERIFY(loader.pushLoadedScript(m_engine, QStringLiteral("a.js")).isEmpty());
    QCOMPARE(loader.currentScriptDir(), stuff(QStringLiteral("before")));
}

void tst_VornPostScriptLoader::plainNamesFollowTheCurrentDirectory_data()
{
    QTest::addColumn<bool>("entered");
    QTest::newRow("outside any file") << false;
    QTest::newRow("inside a file of s/") << true;
}

void tst_VornPostScriptLoader::plainNamesFollowTheCurrentDirectory()
{
    QFETCH(bool, entered);
    // Without an entered file the loader starts in the post's default directory, which has no
    // only.js.
    VornPostScriptLoader loader(m_post->context(), *m_post, m_post->defDirs());
    QVariantList records;
    if (entered)
        records = loader.pushLoadedScript(m_engine, stuff(QStringLiteral("p/s/a.js")));
    bool found = false;
    const QString path = loader.findSpecialFileName(QStringLiteral("only.js"), &found, nullptr);
    QCOMPARE(found, entered);
    QCOMPARE(path, entered ? stuff(QStringLiteral("p/s/only.js")) : QString());
    // The output pointers may be null when the caller needs only the result.
    QCOMPARE(loader.existScript(QStringLiteral("only.js"), nullptr, nullptr), entered);
    bool read = false;
    // The text comes back unevaluated, which is why the quotes belong to the expected value.
    QCOMPARE(loader.loadScript(QStringLiteral("only.js"), &read, nullptr, nullptr),
             entered ? QStringLiteral("'only'") : QString());
    QCOMPARE(read, entered);
}

VORN_POST_TEST_MAIN(tst_VornPostScriptLoader)
#include "tst_vornpostscriptloader.moc"
