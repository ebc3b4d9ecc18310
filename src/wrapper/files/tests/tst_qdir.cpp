/*
 * Runs small scripts against the QDir class and compares what they return, as text, with the
 * expected text. init() starts a script host for each test and cleanup() stops it, so watcher
 * settings and reports do not pass from one test to the next, while the files made by
 * initTestCase() stay for all of them. The rows of scripts_data() need just one evaluation each.
 * The tests of changes on disk go on to waitForReport(), because reports come through the event
 * loop.
 */
#include <QtTest>

#include "posthost.h"

// The QDir class: construction, the entries it reads like an array, paths,
// filter and sort names, and the engine's directory watcher.
class tst_QDir : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup() { m_post.stop(); }
    void scripts_data();
    void scripts() { m_post.compareRow(); }
    void lostThisIsLoggedAndAnswersTheCurrentDirectory();
    void makeAbsoluteKeepsTheWorkingDirectory();
    void watcherLists();
    void fileChangesAreFoldedIntoOneReport();
    void removedFileIsReportedAndUnwatched();
    void newFileIsADirectoryChange();

private:
    static QString data(const QString& relative) { return PostHost::path(QStringLiteral("data/dirs/") + relative); }
    QString waitForReport();
    PostHost m_post;
};

void tst_QDir::initTestCase()
{
    // The counts in the tests rest on this tree: three files and the folders sub, list.txt, my.dir
    // and w make 7 entries at the top. list.txt is a folder on purpose of the name filter rows,
    // where "*.txt" has to match it as well.
    for (const char* name : {"a.txt", "b.txt", "c.log", "sub/inner.txt", "list.txt/x", "my.dir/y", "w/one.txt",
                             "w/two.txt"})
        PostHost::writeFile(QStringLiteral("data/dirs/") + QLatin1String(name), "x");
    // Creates the folder sub next to the script named typed, for the row that looks for 'sub'
    // beside the script.
    PostHost::writeFile(QStringLiteral("stuff/typed/sub/here.txt"), "h");
}

void tst_QDir::init()
{
    setLogThreshold(0);
    QVERIFY(m_post.startScriptPost(QStringLiteral("typed"), PostHost::kScriptHelpers));
    // The engine is there only after the post has started. `root` ends in "/", so the scripts can
    // put a name straight after it.
    m_post.engine()->globalObject().setProperty(QStringLiteral("root"), data(QString()));
    // Each report is kept as path|removed|isDir, the text that the watcher tests compare.
    m_post.run(QStringLiteral("var reports = []; QDir.prototype.changed.connect(function (p, r, d) { "
                              "reports.push(p + '|' + r + '|' + d); });"));
}

void tst_QDir::scripts_data()
{
    PostHost::addColumns();
    // The folder list.txt passes the filter along with the two files, and reading one past the
    // last index gives undefined.
    PostHost::addRow("entries under a name filter", "var d = new QDir(root, '*.txt'); var n = []; "
                       "for (var i = 0; i < d.length; ++i) n.push(d[i].fileName); n.join() + ',' + d[d.length]",
                       "a.txt,b.txt,list.txt,undefined");
    // The file holds the single character "x", so its size is 1, and adding it to the text "f"
    // gives "f1".
    PostHost::addRow("entries are QFileInfo objects", "var d = new QDir(root, '*.log'); d[0].type() + d[0].size()", "f1");
    // NoDotAndDotDot is NoDot and NoDotDot together, so a filter holding it is written with all
    // three names.
    PostHost::addRow("the default filter", "var d = new QDir(root); d.length + ':' + d.filter() + ':' + d.sorting()",
                       "7:Dirs|Files|NoDotAndDotDot|NoDot|NoDotDot:IgnoreCase");
    PostHost::addRow("beside the script", "/stuff\\/typed\\/sub$/.test(new QDir('sub').path())", "true");
    // The settings come from the copied QDir and the '*.log' beside it is not applied: with it the
    // length would be 1, not 3.
    PostHost::addRow("a copy keeps the settings", "var d = new QDir(root).setFilter('Files'); "
                       "var c = new QDir(d, '*.log'); c.filter() + ',' + c.length", "Files,3");
    // A file stands for the folder it lies in, a folder for itself.
    PostHost::addRow("from a QFileInfo", "(new QDir(new QFileInfo(root + 'a.txt')).path() + '/' == root) + ',' + "
                       "new QDir(new QFileInfo(root + 'sub')).name()", "true,sub");
    // Called without `new` the constructor gives undefined; a missing or unusable argument gives
    // an object that holds no QDir.
    PostHost::addRow("no argument", "typeof QDir() + ',' + new QDir().isQDir + ',' + new QDir(5).isQDir + ',' + "
                       "new QDir(root).isQDir", "undefined,false,false,true");
    // NoFilter swallows the names beside it, and names are case-sensitive, so 'files' sets nothing
    // and gives an empty text. The last value shows that setFilter() left d itself unchanged.
    PostHost::addRow("filters", "var d = new QDir(root); [d.setFilter('Files|Hidden').filter(), "
                       "d.setFilter('Files|NoFilter').filter(), d.setFilter('files').filter(), d.filter()].join('/')",
                       "Files|Hidden/NoFilter//Dirs|Files|NoDotAndDotDot|NoDot|NoDotDot");
    // Name has the value 0 and therefore no text. Unsorted is 3, the bits of Time (1) and Size
    // (2), so all three names appear.
    PostHost::addRow("sorting", "var d = new QDir(root); [d.setSorting('Time|Reversed').sorting(), "
                       "d.setSorting('Name').sorting(), d.setSorting('Unsorted').sorting(), d.setSorting('NoSort').sorting()]"
                       ".join('/')", "Time|Reversed//Time|Size|Unsorted/NoSort");
    PostHost::addRow("relative paths", "[new QDir('/a').relativePath('/a/b/c'), new QDir('/a/x').relativePath('/a/b/c'), "
                       "new QDir('/a').relativePath(5), new QDir('/a').relativePath()].join()", "./b/c,./../b/c,false,false");
    PostHost::addRow("relative path of a QFileInfo", "new QDir(root).relativePath(new QFileInfo(root + 'sub/inner.txt'))",
                       "./sub/inner.txt");
    PostHost::addRow("absoluteFilePath", "var d = new QDir(root); (d.absoluteFilePath('a.txt') == root + 'a.txt') + ',' + "
                       "d.absoluteFilePath('/x/y') + ',' + d.absoluteFilePath(1) + ',' + d.absoluteFilePath()", "true,/x/y,false,false");
    // Each argument has to exist: 'zz' spoils the answer both beside a.txt and inside a list.
    PostHost::addRow("exists", "var d = new QDir(root); [d.exists(), d.exists('a.txt', 'b.txt'), d.exists('a.txt', 'zz'), "
                       "d.exists(['zz']), new QDir(root + 'none').exists(), d.exists(new QFileInfo(root + 'c.log'))].join()",
                       "true,true,false,true,false,true");
    PostHost::addRow("always absolute", "var d = new QDir('rel'); d.isRelative() + ',' + d.isAbsolute()", "false,true");
    PostHost::addRow("text forms", "var d = new QDir('/srv/data'); d.toString() + ',' + d.mapName", 
                       "QDir('/srv/data'),QDir('/srv/data')");
    // The name ends at the first dot.
    PostHost::addRow("name", "new QDir(root + 'my.dir').name()", "my");
    // Writes to the length or an entry are dropped without an error, and the values stay.
    PostHost::addRow("entries are read-only", "var d = new QDir(root); d.length = 0; d[0] = 1; d.length + ',' + "
                       "typeof d[0]", "7,object");
    // hasOwnProperty() leaves out the methods that for-in also finds on the prototype; the one
    // .log file leaves the single index 0.
    PostHost::addRow("enumeration", "var d = new QDir(root, '*.log'); var k = []; for (var n in d) "
                       "if (d.hasOwnProperty(n)) k.push(n); k.join()", "0");
    PostHost::addRow("forEach", "var n = []; new QDir(root, '*.txt').forEach(function (f, i) { n.push(i + f.suffix()); }); "
                       "n.join()", "0txt,1txt,2txt");
    PostHost::addRow("dates", "var d = new QDir(root); (d.lastModified() instanceof Date) + ',' + d.isReadable() + ',' + "
                       "d.isWritable()", "true,true,true");
    // This QDir has Qt's own default filter, AllEntries, which is Dirs, Files and Drives together
    // and so is written with all four names. It differs from the default of new QDir(root) above.
    PostHost::addRow("getDir", "var d = new QFileInfo(root + 'a.txt').getDir(); d.isQDir + ',' + d.filter()",
                       "true,Dirs|Files|Drives|AllEntries");
    // Values outside the range are ignored and the old one stays: 50 leaves 500 and 6000 leaves
    // 100, while 100 and 5000 are both accepted.
    PostHost::addRow("watcher interval", "var p = QDir.prototype; var a = p.watcherInterval; p.watcherInterval = 50; "
                       "var b = p.watcherInterval; p.watcherInterval = 100; var c = p.watcherInterval; "
                       "p.watcherInterval = 6000; var e = p.watcherInterval; p.watcherInterval = 5000; "
                       "[a, b, c, e, p.watcherInterval].join()", "500,500,100,100,5000");
    // Asking for the state or the lists works before a watcher was enabled.
    PostHost::addRow("no watcher yet", "new QDir(root).watcher() + ',' + QDir.prototype.watcher() + ',' + "
                       "QDir.prototype.watcherFiles().length", "false,false,0");
}

void tst_QDir::lostThisIsLoggedAndAnswersTheCurrentDirectory()
{
    // The mark limits logSince() to what the next call writes.
    m_post.markLog();
    QCOMPARE(m_post.text(QStringLiteral("new QDir().path()")), QDir::currentPath());
    QVERIFY(m_post.logSince().contains(
        QStringLiteral("потерян объект 'this': Допускаете ошибки в JS. Используйте оператор new QDir()")));
    m_post.markLog();
    // These three do not go through thisDir(), so they must stay silent on an object without a
    // QDir.
    m_post.run(QStringLiteral("new QDir().isQDir; new QDir().valueOf(); QDir.prototype.watcherFiles()"));
    QVERIFY(!m_post.logSince().contains(QStringLiteral("потерян объект")));
}

void tst_QDir::makeAbsoluteKeepsTheWorkingDirectory()
{
    const QString before = QDir::currentPath();
    // The second call runs on the prototype, which holds no QDir, and so covers the fallback
    // directory too.
    QCOMPARE(m_post.text(QStringLiteral("new QDir(root).makeAbsolute() + ',' + QDir.prototype.makeAbsolute()")),
             QStringLiteral("true,true"));
    QCOMPARE(QDir::currentPath(), before);
}

void tst_QDir::watcherLists()
{
    // Enabling w brings the folder and its two files, one.txt and two.txt; enabling it again must
    // not add them twice.
    QCOMPARE(m_post.text(QStringLiteral("var d = new QDir(root + 'w'); d.watcherEnable(); d.watcherEnable(); "
                                        "[d.watcher(), QDir.prototype.watcherFiles().length, "
                                        "QDir.prototype.watcherDirectories().length].join()")),
             QStringLiteral("true,2,1"));
    // The expected counts rise by a.txt and b.txt to 4 files, and by sub to 2 directories. The
    // list form has to work like separate arguments.
    QCOMPARE(m_post.text(QStringLiteral("var e = new QDir(root); e.watcherAddPath('a.txt', 'sub'); "
                                        "e.watcherAddPath(['b.txt']); [QDir.prototype.watcherFiles().length, "
                                        "QDir.prototype.watcherDirectories().length].join()")),
             QStringLiteral("4,2"));
    QCOMPARE(m_post.text(QStringLiteral("e.watcherRemPath('a.txt', 'sub'); d.watcherDisable(); "
                                        "[d.watcher(), QDir.prototype.watcherFiles().length, "
                                        "QDir.prototype.watcherDirectories().length].join()")),
             QStringLiteral("false,0,0"));
    // A folder given as a QFileInfo is listed with its trailing "/", while watcher() asks with a
    // path that has none, so the answer for sub is false. The other false is for root, which is
    // not watched itself.
    QCOMPARE(m_post.text(QStringLiteral("e.watcherAddPath(new QFileInfo(root + 'sub')); "
                                        "[e.watcher(), new QDir(root + 'sub').watcher(), "
                                        "QDir.prototype.watcherDirectories()[0].slice(-4)].join()")),
             QStringLiteral("false,false,sub/"));
}

// The reports arrive through the event loop, which the wait runs.
QString tst_QDir::waitForReport()
{
    QString reports;
    // Events are handled in turns of about 50 ms for at most 10 seconds. If time runs out the text
    // stays empty and the caller's comparison fails.
    for (QDeadlineTimer deadline(10000); reports.isEmpty() && !deadline.hasExpired();) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        reports = m_post.text(QStringLiteral("reports.join(';')"));
    }
    // Emptied so that a later wait does not return the same reports again.
    m_post.run(QStringLiteral("reports = [];"));
    return reports;
}

void tst_QDir::fileChangesAreFoldedIntoOneReport()
{
    const QString file = data(QStringLiteral("w/one.txt"));
    m_post.run(QStringLiteral("QDir.prototype.watcherInterval = 100; new QDir(root).watcherAddPath(root + 'w/one.txt');"));
    // `out` is closed at the end of each round, so the file is written three separate times. More
    // than one report would show as a second text after ";" and fail the comparison.
    for (int i = 0; i < 3; ++i) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::Append));
        out.write("more");
    }
    QCOMPARE(waitForReport(), file + QStringLiteral("|false|false"));
}

void tst_QDir::removedFileIsReportedAndUnwatched()
{
    // The file has to exist before it is added, because watcherAddPath() skips a missing path.
    PostHost::writeFile(QStringLiteral("data/dirs/w/doomed.txt"), "d");
    const QString file = data(QStringLiteral("w/doomed.txt"));
    m_post.run(QStringLiteral("QDir.prototype.watcherInterval = 100; new QDir(root).watcherAddPath(root + 'w/doomed.txt');"));
    QVERIFY(QFile::remove(file));
    QCOMPARE(waitForReport(), file + QStringLiteral("|true|false"));
    // The removed file must leave the watch list without the script asking for it.
    QCOMPARE(m_post.text(QStringLiteral("QDir.prototype.watcherFiles().length")), QStringLiteral("0"));
}

void tst_QDir::newFileIsADirectoryChange()
{
    // A file left by a run that stopped early would make the later write a change to an existing
    // file instead of a new entry.
    QFile::remove(data(QStringLiteral("w/new.txt")));
    m_post.run(QStringLiteral("QDir.prototype.watcherInterval = 100; new QDir(root + 'w').watcherEnable();"));
    PostHost::writeFile(QStringLiteral("data/dirs/w/new.txt"), "n");
    // The report names the folder, not the new file, and does not count as a removal.
    QCOMPARE(waitForReport(), data(QStringLiteral("w")) + QStringLiteral("|false|true"));
    // Left in place, the file would add to the two files that watcherLists() expects in w on the
    // next run.
    QFile::remove(data(QStringLiteral("w/new.txt")));
}

VORN_POST_TEST_MAIN(tst_QDir)
#include "tst_qdir.moc"
