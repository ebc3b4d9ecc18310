/*
 * Drives the cache through the steps of a request: locate a path, check the file, store the text
 * that was read, and take the handler function from an engine's global object. The tests edit real
 * files and set their modification times by hand, so a change does not depend on how fast the test
 * runs. Before each test the file is removed and the cache replaced, so no state passes from one
 * test to the next.
 */
#include <QScriptEngine>
#include <QTemporaryDir>
#include <QtTest>

#include "vorncmdscriptcache.h"
#include "vornfilechangewatch.h"

#include <cstdio>

// The cmd script cache on its own: when the file is read again, what an
// empty text leaves, and which handler function an evaluation yields.
class tst_VornCmdScriptCache : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void locatedOnlyWithAFile();
    void missingFile();
    void readOnceUntilModified();
    void editShowsOnTheNextCheck_data();
    void editShowsOnTheNextCheck();
    void watchOfAPlainPath();
    void oneLookServesTheRequestsReadBeforeIt();
    void emptyTextKeepsItsTime();
    void readingForgetsTheHandler();
    void clearMakesTheNextRequestReadAgain();
    void handlerFunction_data();
    void handlerFunction();

private:
    QString write(const QByteArray& text, const QDateTime& modified);
    static bool writeAt(const QString& path, const QByteArray& text, const QDateTime& modified);

    QTemporaryDir m_dir;
    QString m_path;
    VornCmdScriptCache m_cache;
    // A fixed whole second; edits add one or two seconds to it, so even a file system with coarse
    // times shows them.
    const QDateTime m_time = QDateTime::fromSecsSinceEpoch(1700000000);
};

bool tst_VornCmdScriptCache::writeAt(const QString& path, const QByteArray& text, const QDateTime& modified)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(text);
    // Written out first, or closing the file would stamp it anew.
    file.flush();
    return file.setFileTime(modified, QFileDevice::FileModificationTime);
}

// Gives an empty path when the write fails. A cache located with that stays unlocated, so the test
// fails at its next check.
QString tst_VornCmdScriptCache::write(const QByteArray& text, const QDateTime& modified)
{
    return writeAt(m_path, text, modified) ? m_path : QString();
}

// Assigning a new cache drops the path, text and handler of the test before. The file goes as
// well, since missingFile relies on its absence.
void tst_VornCmdScriptCache::init()
{
    m_path = m_dir.filePath(QStringLiteral("cmd.js"));
    QFile::remove(m_path);
    m_cache = VornCmdScriptCache();
}

void tst_VornCmdScriptCache::locatedOnlyWithAFile()
{
    QVERIFY(!m_cache.isLocated());
    m_cache.locate(QString());
    QVERIFY(!m_cache.isLocated());
    // The file does not exist at this point: locating takes a path only, and it is check that
    // finds out about the file.
    m_cache.locate(m_path);
    QVERIFY(m_cache.isLocated());
    QCOMPARE(m_cache.absoluteFilePath(), m_path);
}

void tst_VornCmdScriptCache::missingFile()
{
    m_cache.locate(m_path);
    QCOMPARE(m_cache.check(), VornCmdScriptCache::Freshness::Missing);
}

void tst_VornCmdScriptCache::readOnceUntilModified()
{
    // The stored texts differ from the file's content on purpose: the cache does not read the file
    // here, and text() must return what store was given.
    m_cache.locate(write("function ans(http) {}", m_time));
    QCOMPARE(m_cache.check(), VornCmdScriptCache::Freshness::Changed);
    QVERIFY(m_cache.store(QStringLiteral("first")));
    QCOMPARE(m_cache.check(), VornCmdScriptCache::Freshness::Unchanged);
    QCOMPARE(m_cache.text(), QStringLiteral("first"));
    // Both the time and the length change, so either one is enough to show this edit.
    write("function ans(http) { }", m_time.addSecs(1));
    QCOMPARE(m_cache.check(), VornCmdScriptCache::Freshness::Changed);
    QVERIFY(m_cache.store(QStringLiteral("second")));
    QCOMPARE(m_cache.check(), VornCmdScriptCache::Freshness::Unchanged);
    QCOMPARE(m_cache.text(), QStringLiteral("second"));
}

void tst_VornCmdScriptCache::editShowsOnTheNextCheck_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<int>("expected");
    // The enum values travel as int, which a test data column takes without registering a type.
    const int changed = int(VornCmdScriptCache::Freshness::Changed);
    const int missing = int(VornCmdScriptCache::Freshness::Missing);
    QTest::newRow("rewritten") << "rewrite" << false << changed;
    QTest::newRow("time set only") << "touch" << false << changed;
    QTest::newRow("replaced by a rename") << "rename" << false << changed;
    QTest::newRow("folder moved away and put anew") << "folder" << false << changed;
    QTest::newRow("deleted") << "delete" << false << missing;
    QTest::newRow("rewritten behind a link") << "rewrite" << true << changed;
    // In the rows with a link the script is located through a link to its folder, while the edits
    // are made at the real path.
    QTest::newRow("folder behind a link put anew") << "folder" << true << changed;
}

// The script lives in a folder of its own; a file beside it changes too,
// which alone must not count.
void tst_VornCmdScriptCache::editShowsOnTheNextCheck()
{
    QFETCH(QString, edit);
    QFETCH(bool, throughLink);
    QFETCH(int, expected);
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("post"));
    QVERIFY(QDir().mkpath(folder));
    const QString real = folder + QStringLiteral("/cmd.js");
    QVERIFY(writeAt(real, "a", m_time));
    const QString link = root.filePath(QStringLiteral("link"));
    QVERIFY(QFile::link(folder, link));
    m_cache.locate(throughLink ? link + QStringLiteral("/cmd.js") : real);
    QCOMPARE(m_cache.check(), VornCmdScriptCache::Freshness::Changed);
    // Records the file as read; without it the check after the neighbour's change would have no
    // known state to compare with.
    m_cache.store(QStringLiteral("a"));
    // Creating a file changes the folder's own modification time and raises events in it, yet
    // cmd.js is untouched and must read as unchanged.
    QVERIFY(writeAt(folder + QStringLiteral("/other.js"), "x", m_time));
    QCOMPARE(m_cache.check(), VornCmdScriptCache::Freshness::Unchanged);

    const QDateTime later = m_time.addSecs(1);
    if (edit == QLatin1String("rewrite")) {
        QVERIFY(writeAt(real, "b", later));
    } else if (edit == QLatin1String("touch")) {
        QFile file(real);
        // The content stays "a"; only the time moves, and that alone has to count as a change.
        QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(later, QFileDevice::FileModificationTime));
    } else if (edit == QLatin1String("rename")) {
        QVERIFY(writeAt(real + QStringLiteral(".new"), "b", later));
        // rename(2) puts the new file in place of the existing one in a single step, whereas
        // QFile::rename refuses a target that exists. The path then leads to another inode.
        QVERIFY(::rename(QFile::encodeName(real + QStringLiteral(".new")), QFile::encodeName(real)) == 0);
    } else if (edit == QLatin1String("folder")) {
        // Moves the whole root, so the script's folder, and the link with it, vanish from their
        // old paths. Everything is then built anew there, and the cache has to notice the new file
        // though the one it knew still exists elsewhere.
        QVERIFY(QDir().rename(root.path(), root.path() + QStringLiteral(".old")));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(writeAt(real, "b", later));
        // The first link moved away with the old root, so the path through it has to be made
        // again.
        QVERIFY(QFile::link(folder, link));
    } else {
        QVERIFY(QFile::remove(real));
    }
    QCOMPARE(int(m_cache.check()), expected);
    // The moved root is no longer at the path that QTemporaryDir removes by itself. For the other
    // edits this folder does not exist and the call does nothing.
    QDir(root.path() + QStringLiteral(".old")).removeRecursively();
}

// A plain local path is watched, so the checks above went by the watch;
// a link on the way is left to the stat.
void tst_VornCmdScriptCache::watchOfAPlainPath()
{
    QTemporaryDir root;
    QVERIFY(writeAt(root.filePath(QStringLiteral("cmd.js")), "a", m_time));
    // The link stands beside the root rather than in it, so it outlives the temporary folder and
    // is removed by hand below.
    QVERIFY(QFile::link(root.path(), root.path() + QStringLiteral(".link")));
    VornFileChangeWatch& watch = VornFileChangeWatch::forThisThread();
    QVERIFY(watch.watch(QFile::encodeName(root.filePath(QStringLiteral("cmd.js")))));
    // Refused although it leads to the very file watched above: the link is a folder on the way,
    // not the last part of the path.
    QVERIFY(!watch.watch(QFile::encodeName(root.path() + QStringLiteral(".link/cmd.js"))));
    QFile::remove(root.path() + QStringLiteral(".link"));
}

// Requests numbered up to the count at a look need no other; an edit after
// that look shows to the first request read after it.
void tst_VornCmdScriptCache::oneLookServesTheRequestsReadBeforeIt()
{
    m_cache.locate(write("a", m_time));
    // The first number is the request's, the second the count of requests read so far. This look
    // covers requests up to 4.
    QCOMPARE(m_cache.check(3, 4), VornCmdScriptCache::Freshness::Changed);
    m_cache.store(QStringLiteral("a"));
    // Request 4 is within the count of the last look, so it is served without another.
    QCOMPARE(m_cache.check(4, 4), VornCmdScriptCache::Freshness::Unchanged);
    write("b", m_time.addSecs(1));
    // The file has already changed, but request 4 is still covered by the first look. Since no
    // look takes place, the covered count stays 4 even though 6 requests are read by now.
    QCOMPARE(m_cache.check(4, 6), VornCmdScriptCache::Freshness::Unchanged);
    // Request 5 lies beyond 4, so the file is looked at, the edit shows, and the count covered
    // becomes 6.
    QCOMPARE(m_cache.check(5, 6), VornCmdScriptCache::Freshness::Changed);
    m_cache.store(QStringLiteral("b"));
    write("c", m_time.addSecs(2));
    // Number 0 is not measured against the covered count: it gets a look of its own even though 6
    // requests are covered.
    QCOMPARE(m_cache.check(0, 6), VornCmdScriptCache::Freshness::Changed);
}

// An unchanged empty file is refused once; later requests evaluate the
// empty text.
void tst_VornCmdScriptCache::emptyTextKeepsItsTime()
{
    m_cache.locate(write("", m_time));
    QCOMPARE(m_cache.check(), VornCmdScriptCache::Freshness::Changed);
    // The refusal still records the file's time; otherwise the next check would report a change
    // again and each request would be refused.
    QVERIFY(!m_cache.store(QString()));
    QCOMPARE(m_cache.check(), VornCmdScriptCache::Freshness::Unchanged);
    QVERIFY(m_cache.text().isEmpty());
}

void tst_VornCmdScriptCache::readingForgetsTheHandler()
{
    QScriptEngine engine;
    engine.evaluate(QStringLiteral("function ans(http) { return 1; }"));
    m_cache.locate(write("x", m_time));
    // Takes the handler before any check or store, so there is one to forget when the file is read
    // again.
    QCOMPARE(m_cache.takeHandler(engine.globalObject()), VornCmdScriptCache::Handler::Found);
    write("y", m_time.addSecs(1));
    QCOMPARE(m_cache.check(), VornCmdScriptCache::Freshness::Changed);
    m_cache.store(QStringLiteral("y"));
    // The function belonged to the old text. Left in place, it would go on answering after the
    // script was edited.
    QCOMPARE(m_cache.handler(), VornCmdScriptCache::Handler::NotLookedUp);
    QVERIFY(!m_cache.function().isFunction());
}

void tst_VornCmdScriptCache::clearMakesTheNextRequestReadAgain()
{
    m_cache.locate(write("x", m_time));
    m_cache.check();
    m_cache.store(QStringLiteral("x"));
    m_cache.clear();
    QVERIFY(!m_cache.isLocated());
    QVERIFY(m_cache.text().isEmpty());
    QCOMPARE(m_cache.handler(), VornCmdScriptCache::Handler::NotLookedUp);
    // The same path and an untouched file still read as changed, which shows that clear forgot the
    // recorded time along with the text.
    m_cache.locate(m_path);
    QCOMPARE(m_cache.check(), VornCmdScriptCache::Freshness::Changed);
}

void tst_VornCmdScriptCache::handlerFunction_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("answer");
    QTest::newRow("ans") << "function ans() { return 'ans'; }" << true << "ans";
    QTest::newRow("answer") << "function answer() { return 'answer'; }" << true << "answer";
    // The function answer is declared first, so the row shows that the name decides and not the
    // order in the script.
    QTest::newRow("ans before answer") << "function answer() { return 'answer'; }\nfunction ans() { return 'ans'; }"
                                       << true << "ans";
    // A global named ans that cannot be called is passed over and the search goes on to answer.
    QTest::newRow("ans that is no function") << "var ans = 1; function answer() { return 'answer'; }" << true
                                             << "answer";
    QTest::newRow("none") << "var x = 1;" << false << "";
}

void tst_VornCmdScriptCache::handlerFunction()
{
    QFETCH(QString, script);
    QFETCH(bool, found);
    QFETCH(QString, answer);
    QScriptEngine engine;
    engine.evaluate(script);
    const auto expected = found ? VornCmdScriptCache::Handler::Found : VornCmdScriptCache::Handler::Absent;
    // Returns the outcome and also keeps it, which the next line reads back through handler().
    QCOMPARE(m_cache.takeHandler(engine.globalObject()), expected);
    QCOMPARE(m_cache.handler(), expected);
    QCOMPARE(m_cache.function().isFunction(), found);
    // Without a handler there is no function to call, so the answer column is left out for that
    // row.
    if (found)
        QCOMPARE(m_cache.function().call().toString(), answer);
}

QTEST_GUILESS_MAIN(tst_VornCmdScriptCache)
#include "tst_vorncmdscriptcache.moc"
