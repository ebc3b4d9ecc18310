/*
 * Checks file information in two ways: C++ tests call QFileInfoJs directly, and rows of script
 * text run through the QFileInfo constructor in a script post. The files are written once for the
 * run and shared, while the post is started before each test function or data row and stopped
 * after it. Scripts reach the shared files through the global `root`, and reach `main.js` and
 * `other.txt` by names relative to the directory of the script `typed`.
 */
#include <QtTest>

#include <sys/stat.h>

#include "posthost.h"
#include "qfileinfojs.h"

// File information: the QFileInfoJs value and the script type QFileInfo
// over it, with the look-up of relative names and the JSON record.
class tst_QFileInfo : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup() { m_post.stop(); }
    void relativeTexts_data();
    void relativeTexts();
    void missingPathEndsInSlash();
    void devicesAreNamedOnly();
    void pipeWithoutWriterDoesNotBlock();
    void scripts_data();
    void scripts() { m_post.compareRow(); }
    void theProgramDirectoryByDefault();
    void recordOfAFile();

private:
    // Appends as plain text, so an empty argument asks for `data/fi/` with its closing slash;
    // `root` is made that way, and scripts can write root + 'b.txt'.
    static QString data(const QString& relative) { return PostHost::path(QStringLiteral("data/fi/") + relative); }
    PostHost m_post;
};

void tst_QFileInfo::initTestCase()
{
    PostHost::writeFile(QStringLiteral("data/fi/app/etc/a.conf"), "a");
    PostHost::writeFile(QStringLiteral("data/fi/app/x.txt"), "x");
    PostHost::writeFile(QStringLiteral("data/fi/b.txt"), "b");
    // Deleted by the "remove" row and not written again, so that row works once per run.
    PostHost::writeFile(QStringLiteral("data/fi/gone.txt"), "g");
    PostHost::writeFile(QStringLiteral("stuff/typed/main.js"), "// beside the script");
    PostHost::writeFile(QStringLiteral("stuff/typed/other.txt"), "o");
}

void tst_QFileInfo::init()
{
    setLogThreshold(0);
    QVERIFY(m_post.startScriptPost(QStringLiteral("typed"), PostHost::kScriptHelpers));
    m_post.engine()->globalObject().setProperty(QStringLiteral("root"), data(QString()));
}

// Names are resolved against `data/fi/app`. A result inside it starts with `./`, one above it with
// `../` alone. `etc` is a directory, so its file path closes with a slash and its path is the
// parent, `./`.
void tst_QFileInfo::relativeTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filePath");
    QTest::addColumn<QString>("path");
    QTest::newRow("file below") << "etc/a.conf" << "./etc/a.conf" << "./etc/";
    QTest::newRow("directory below") << "etc" << "./etc/" << "./";
    QTest::newRow("file above") << "../b.txt" << "../b.txt" << "../";
    QTest::newRow("file beside") << "x.txt" << "./x.txt" << "./";
}

void tst_QFileInfo::relativeTexts()
{
    QFETCH(QString, name);
    const QDir app(data(QStringLiteral("app")));
    const QFileInfoJs info(app, name);
    QTEST(info.relativeFilePathText(app), "filePath");
    QTEST(info.relativePathText(app), "path");
}

// A name that does not exist keeps its text but gains a closing slash, as a directory would:
// `no/such.txt` becomes `no/such.txt/`. The copy has to carry the same text.
void tst_QFileInfo::missingPathEndsInSlash()
{
    const QFileInfoJs info(data(QStringLiteral("no/such.txt")));
    QCOMPARE(info.filePathOf(), data(QStringLiteral("no/such.txt/")));
    QVERIFY(!info.info().exists());
    const QFileInfoJs copy(info);
    QCOMPARE(copy.filePathOf(), info.filePathOf());
}

// A device has a name and no directory of its own: `/dev/null` gives `null` as its file path and
// `/` for the directory texts.
void tst_QFileInfo::devicesAreNamedOnly()
{
    QFileInfoJs device(QStringLiteral("/dev/null"));
    QVERIFY(device.isSequential());
    QCOMPARE(device.filePathOf(), QStringLiteral("null"));
    QCOMPARE(device.currentPathText(), QStringLiteral("/"));
    QCOMPARE(device.relativeFilePathText(QDir::root()), QStringLiteral("/"));
    const QDir before = device.baseDir();
    device.setBaseDir(QDir(QStringLiteral("/tmp")));
    QCOMPARE(device.baseDir(), before);
    QVERIFY(!QFileInfoJs(QStringLiteral("/etc/hosts")).isSequential());
}

// A pipe nobody writes to would hold an open for reading for ever.
void tst_QFileInfo::pipeWithoutWriterDoesNotBlock()
{
    const QString fifo = data(QStringLiteral("pipe"));
    // A pipe left by an aborted run would make mkfifo() fail, as it does not replace an existing
    // file.
    QFile::remove(fifo);
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QElapsedTimer clock;
    clock.start();
    const QFileInfoJs info(fifo);
    QVERIFY(info.isSequential());
    // An open that blocks for ever never gets here; the limit of 5000 ms catches a constructor
    // that returns, but late.
    QVERIFY(clock.elapsed() < 5000);
    QCOMPARE(m_post.text(QStringLiteral("new QFileInfo(root + 'pipe').type()")), QStringLiteral("b"));
    QFile::remove(fifo);
}

void tst_QFileInfo::scripts_data()
{
    PostHost::addColumns();
    PostHost::addRow("an absolute name", "var f = QFileInfo('/etc/hosts'); [f.type(), f.exists(), f.fileName, "
                       "f.absoluteFilePath, f.toString()].join()", "f,true,hosts,/etc/hosts,QFileInfo('/etc/hosts')");
    PostHost::addRow("beside the script", "var f = new QFileInfo('main.js'); f.exists() + ',' + "
                       "/stuff\\/typed\\/main.js$/.test(f.absoluteFilePath)", "true,true");
    PostHost::addRow("a relative name found nowhere", "var f = new QFileInfo('nowhere.txt'); f.exists() + ',' + f.type()",
                       "false,x");
    // An argument that is a name wins over the object in both cases: `/etc/hosts` and `main.js`
    // exist, yet the answer is for the missing name.
    PostHost::addRow("a missing name is answered for itself",
                       "new QFileInfo('/etc/hosts').exists('nowhere.txt') + ',' + new QFileInfo('main.js').exists('/no/such')",
                       "false,false");
    PostHost::addRow("arguments that name nothing answer for the object",
                       "new QFileInfo('/etc/hosts').exists(42)", "true");
    PostHost::addRow("a directory and a name", "var d = new QDir(root); var a = new QFileInfo(d, 'b.txt'); "
                       "var b = new QFileInfo('b.txt', d); (a.absoluteFilePath == b.absoluteFilePath) + ',' + a.exists() + "
                       "',' + (new QFileInfo(d).type())", "true,true,d");
    PostHost::addRow("base text and name", "new QFileInfo(root + 'app', 'x.txt').exists()", "true");
    PostHost::addRow("a copy", "var f = new QFileInfo(new QFileInfo('/etc/hosts')); f.fileName", "hosts");
    PostHost::addRow("fileName re-targets", "var f = new QFileInfo('main.js'); f.fileName = 'other.txt'; f.fileName",
                       "other.txt");
    // Re-targeting needs an existing file: `other.txt` was written beside `main.js` and is taken
    // in the row above, while `nowhere.txt` is missing and the old name stays.
    PostHost::addRow("fileName refused", "var f = new QFileInfo('main.js'); f.fileName = 'nowhere.txt'; f.fileName",
                       "main.js");
    // Operands are evaluated from left to right, so the last two show that makeRelative(42)
    // returns false and leaves the earlier `./app/etc/a.conf` in place.
    PostHost::addRow("makeRelative", "var f = new QFileInfo(root + 'app/etc/a.conf'); "
                       "f.makeRelative(root) + ',' + (f.currentPath == root) + ',' + f.makeRelative(42) + ',' + f.filePath",
                       "./app/etc/a.conf,true,false,./app/etc/a.conf");
    PostHost::addRow("makeRelativeRoot", "var f = new QFileInfo('/etc/hosts'); f.makeRelativeRoot() + ',' + f.filePath",
                       "./etc/hosts,./etc/hosts");
    PostHost::addRow("makeRelative to a QDir", "new QFileInfo(root + 'b.txt').makeRelative(new QDir(root + 'app'))",
                       "../b.txt");
    // Moving to `root` turns `app/x.txt` into `./app/x.txt` and returns the new directory. The
    // argument 42 moves nothing and returns the directory still in force; a missing file, `zz`,
    // gives false.
    PostHost::addRow("changeDir", "var f = new QFileInfo(root + 'app/x.txt'); (f.changeDir(root) == root) + ',' + "
                       "f.filePath + ',' + (f.changeDir(42) == root) + ',' + new QFileInfo(root + 'zz').changeDir(root)",
                       "true,./app/x.txt,true,false");
    PostHost::addRow("currentPath setter", "var f = new QFileInfo(root + 'app/x.txt'); f.currentPath = root + 'app'; "
                       "f.filePath", "./x.txt");
    PostHost::addRow("canonical of a missing file", "var f = new QFileInfo('/no/such/file'); "
                       "f.canonicalPath() + '|' + f.canonicalFilePath() + '|'", "/||");
    PostHost::addRow("names", "var f = new QFileInfo(root + 'app/etc/a.conf'); [f.baseName(), f.suffix(), "
                       "f.completeBaseName(), f.isFile(), f.isDir(), f.size()].join()", "a,conf,a,true,false,1");
    PostHost::addRow("a device", "var f = new QFileInfo('/dev/null'); [f.type(), f.absoluteFilePath, f.currentPath, "
                       "f.filePath, f.isFile()].join()", "b,null,/,/,false");
    PostHost::addRow("getDir", "new QFileInfo(root + 'app/x.txt').getDir().path() == root + 'app'", "true");
    // A missing file's record points at the directory, not at `zz.txt`, and has no `size` key, so
    // a reader has to look at `exists` first.
    PostHost::addRow("the record of a missing file", "var r = JSON.parse(JSON.stringify(new QFileInfo(root + 'zz.txt'))); "
                       "r.exists + ',' + (r.absoluteFilePath == root) + ',' + r.type + ',' + ('size' in r)",
                       "false,true,x,false");
    // JSON.stringify() passes the property key to a toJSON method, here `config`. It must not be
    // taken for a file name the way exists('nowhere.txt') takes its argument.
    PostHost::addRow("the record under a key that names no file",
                       "JSON.parse(JSON.stringify({config: new QFileInfo('/etc/hosts')})).config.fileName", "hosts");
    PostHost::addRow("remove", "var f = new QFileInfo(root + 'gone.txt'); f.remove() + ',' + f.exists() + ',' + "
                       "new QFileInfo(root + 'app').remove()", "true,false,false");
    // getOwnPropertyNames() also counts members hidden from for-in, so adding or removing an own
    // member changes the 46.
    PostHost::addRow("members", "var f = new QFileInfo('/etc/hosts'); var n = []; for (var k in f) n.push(k); "
                       "Object.getOwnPropertyNames(f).length + ':' + n.slice(0, 3).join()",
                       "46:makeRelative,makeRelativeBin,makeRelativeApp");
    PostHost::addRow("getters are hidden and fixed", "var f = new QFileInfo('/etc/hosts'); f.filePath = 'x'; "
                       "delete f.path; f.absoluteFilePath + ',' + typeof f.path + ',' + f.propertyIsEnumerable('filePath')",
                       "/etc/hosts,string,false");
    PostHost::addRow("fixed members", "var f = new QFileInfo('/etc/hosts'); f.exists = 1; delete f.type; "
                       "typeof f.exists + typeof f.type", "functionfunction");
    PostHost::addRow("valueOf and toVariant", "var f = new QFileInfo('/etc/hosts'); "
                       "new QFileInfo(f.valueOf()).fileName + new QFileInfo(f.toVariant()).fileName", "hostshosts");
    // The method runs with a plain object as `this`, which holds no file information; it must
    // answer like a default QFileInfo instead of failing.
    PostHost::addRow("taken over by another object", "var o = {}; o.fileName = new QFileInfo('/etc/hosts').type; "
                       "o.fileName() == new QFileInfo().type()", "true");
}

// Without arguments the two texts come from different places: the file path is the program's
// directory, the current path the process's working directory, both with a closing slash.
void tst_QFileInfo::theProgramDirectoryByDefault()
{
    QCOMPARE(m_post.text(QStringLiteral("new QFileInfo().absoluteFilePath")),
             QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    QCOMPARE(m_post.text(QStringLiteral("new QFileInfo().currentPath")), QDir::currentPath() + QLatin1Char('/'));
}

void tst_QFileInfo::recordOfAFile()
{
    const QString file = data(QStringLiteral("b.txt"));
    const QString json = m_post.text(QStringLiteral("JSON.stringify(new QFileInfo(root + 'b.txt'))"));
    const QJsonObject record = QJsonDocument::fromJson(json.toUtf8()).object();
    QCOMPARE(record.value(QStringLiteral("exists")).toBool(), true);
    // toInt() gives 0 for a JSON boolean, so this also proves that `isFile` is stored as a number
    // while `exists` is a boolean.
    QCOMPARE(record.value(QStringLiteral("isFile")).toInt(), 1);
    QCOMPARE(record.value(QStringLiteral("size")).toInt(), 1);
    QCOMPARE(record.value(QStringLiteral("type")).toString(), QStringLiteral("f"));
    // The tag is the MD5, in lower-case hex, of path, colon and modification time down to the
    // millisecond, so a new modification time changes it even when the size stays the same.
    const QString tagged =
        file + QLatin1Char(':') + QFileInfo(file).lastModified().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    QCOMPARE(record.value(QStringLiteral("eTag")).toString(),
             QString::fromLatin1(QCryptographicHash::hash(tagged.toLocal8Bit(), QCryptographicHash::Md5).toHex()));
    QStringList keys;
    for (const QString& key : QJsonDocument::fromJson(json.toUtf8()).object().keys())
        keys << key;
    QVERIFY(keys.contains(QStringLiteral("currentPath")) && keys.contains(QStringLiteral("date")));
}

VORN_POST_TEST_MAIN(tst_QFileInfo)
#include "tst_qfileinfo.moc"
