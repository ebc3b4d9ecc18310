/*
 * Runs short script snippets against a File object and checks the answer the script gets and, for
 * writes, the bytes left on disk. init() starts a post, rebuilds the data folder with a single
 * abc.txt holding "abc", and creates the script variable f; the test then works on f, and
 * cleanup() stops the post. Snippets name files as @name, which withPaths() turns into quoted full
 * paths, so the data rows need not know where the folder is. Some checks go to the C++ object
 * through file() instead, for results that are too big or too exact for a comparison of script
 * text.
 */
#include <QtTest>

#include "posthost.h"
#include "vornfile.h"
#include "vornlog.h"

// File as the scripts of a post use it, over files of a throw-away folder.
class tst_VornFile : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void belongsToTheEngine();
    void openModes_data();
    void openModes();
    void openRefusals_data();
    void openRefusals();
    void reopensTheLastFile();
    void specialFileName();
    void properties();
    void codecs();
    void lines();
    void readLimit_data();
    void readLimit();
    void devicesAreBounded();
    void writeRefusals();
    void renameAndRemove();
    void watcher();
    void bytesForOtherObjects();
    void staticFunctions_data();
    void staticFunctions();
    void tempFileName();

private:
    // Gives the value of the last expression as text. A thrown script error comes back as text
    // too, which is how openRefusals() can compare "SyntaxError: ..." like a normal result.
    QString text(const QString& code) { return m_ext.attempt(code); }
    // The path of a file of the test folder, quoted for a script.
    static QString quoted(const QString& name) { return QLatin1Char('\'') + path(name) + QLatin1Char('\''); }
    // Names fall under data/, the folder init() deletes and builds again, so a test must not keep
    // anything there for the next one.
    static QString path(const QString& name) { return PostHost::path(QStringLiteral("data/") + name); }
    static QByteArray contents(const QString& name);
    QString withPaths(QString code) const;
    // Looks f up anew on every call, so it follows the script variable. The cast gives null if f
    // holds something else, which belongsToTheEngine() checks first.
    VornFile* file() { return qobject_cast<VornFile*>(m_ext.run(QStringLiteral("f")).toQObject()); }

    PostHost m_ext;
};

QByteArray tst_VornFile::contents(const QString& name)
{
    QFile file(path(name));
    // The marker keeps a file that can't be opened apart from an empty one, which a truncating
    // mode rightly leaves behind.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString tst_VornFile::withPaths(QString code) const
{
    // Takes word characters with at most one dot, so @abc.txt is matched whole but @deep/er only
    // as @deep; staticFunctions() mends that case. A plain stuff@main would match as well, so
    // specialFileName() does not send its code through here.
    static const QRegularExpression placeholder(QStringLiteral("@(\\w+\\.?\\w*)"));
    QRegularExpressionMatch match;
    // Searches from the start after every replacement, because the inserted path shifts all later
    // offsets. The loop ends when no @name is left, so the path of the test folder must not
    // contain one itself.
    while ((match = placeholder.match(code)).hasMatch())
        code.replace(match.capturedStart(), match.capturedLength(), quoted(match.captured(1)));
    return code;
}

void tst_VornFile::init()
{
    // Set for every test, because watcher() raises the threshold to 4 and would otherwise change
    // what later tests log.
    setLogThreshold(2);
    QVERIFY(m_ext.startScriptPost(QStringLiteral("main")));
    // Tests create, truncate, rename and remove files here, so leftovers would change the answers
    // of exists() or rename() in the next one.
    QDir(PostHost::path(QStringLiteral("data"))).removeRecursively();
    QDir().mkpath(PostHost::path(QStringLiteral("data")));
    PostHost::writeFile(QStringLiteral("data/abc.txt"), "abc");
    // A global variable, so that later snippets, each evaluated on its own, still find f. The
    // space in the name is there for belongsToTheEngine().
    m_ext.run(QStringLiteral("var f = new File('the file');"));
}

void tst_VornFile::cleanup()
{
    m_ext.stop();
}

void tst_VornFile::belongsToTheEngine()
{
    QVERIFY(file());
    // With the engine as its parent the object is destroyed together with the engine, at the
    // latest.
    QCOMPARE(file()->parent(), m_ext.scriptPost()->scriptEngine());
    // The space of 'the file' has become an underscore, and the post knows the object under this
    // changed name.
    QCOMPARE(file()->objectName(), QStringLiteral("the_file"));
    QVERIFY(m_ext.scriptPost()->isExistObject(QStringLiteral("the_file")));
}

void tst_VornFile::openModes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("result");
    // The bytes of abc.txt after f is closed, whichever file the row wrote to. Rows that create
    // another file therefore expect an untouched "abc".
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("read") << "f.open(@abc.txt); f.readAllStr()" << "abc" << QByteArray("abc");
    // A mode that is not known falls back to reading, so the write fails with -1 and the file
    // keeps its bytes.
    QTest::newRow("unknown mode reads") << "f.open(@abc.txt, 'z'); f.write('x')" << "-1" << QByteArray("abc");
    QTest::newRow("write truncates") << "f.open(@abc.txt, 'w'); f.write('de')" << "2" << QByteArray("de");
    QTest::newRow("write creates") << "f.open(@new.txt, 'w'); f.write('n'); f.close(); f.open(@abc.txt); f.readAllStr()"
                                   << "abc" << QByteArray("abc");
    QTest::newRow("append") << "f.open(@abc.txt, 'a'); f.write('de')" << "2" << QByteArray("abcde");
    QTest::newRow("append and read") << "f.open(@abc.txt, 'ar'); f.write('d'); f.seek(0); f.readAllStr()" << "abcd"
                                     << QByteArray("abcd");
    // The mode does not truncate: X replaces the b at position 1. The position is then 2, yet the
    // expected text is the whole "aXc", so readAllStr() starts from the beginning of the file and
    // not from the position.
    QTest::newRow("read and write keeps the bytes") << "f.open(@abc.txt, 'rw'); f.seek(1); f.write('X'); f.readAllStr()"
                                                    << "aXc" << QByteArray("aXc");
    QTest::newRow("read and write creates") << "f.open(@none.txt, 'rw')" << "true" << QByteArray("abc");
    QTest::newRow("write and read truncates") << "f.open(@abc.txt, 'w+'); f.readAllStr()" << "" << QByteArray();
}

void tst_VornFile::openModes()
{
    QFETCH(QString, code);
    QFETCH(QString, result);
    QFETCH(QByteArray, after);
    QCOMPARE(text(withPaths(code)), result);
    // Written bytes may still sit in the file's buffer, so f is closed before the disk is read.
    m_ext.run(QStringLiteral("f.close()"));
    QCOMPARE(contents(QStringLiteral("abc.txt")), after);
}

void tst_VornFile::openRefusals_data()
{
    QTest::addColumn<QString>("code");
    // MISSING and SUB stand for the full paths, which are filled in by openRefusals() when the
    // test runs.
    QTest::addColumn<QString>("error");
    QTest::newRow("missing file") << "f.open(@missing.txt)" << "файл 'MISSING' не существует";
    // An empty name is refused here only because f has not opened anything yet; afterwards it
    // means the last file, see reopensTheLastFile().
    QTest::newRow("no name yet") << "f.open('')" << "пустое имя файла не допустимо";
    // The 2 is the value of QMetaType::Int, the type the script number arrives as.
    QTest::newRow("a number") << "f.open(5)" << "тип данных 'int' (2) не поддерживается";
    QTest::newRow("not openable") << "f.open(@sub, 'w')" << "ошибка открытия SUB";
    QTest::newRow("remove without a name") << "f.remove()" << "сначало выполните open()";
    QTest::newRow("watch without a name") << "f.watcher = true" << "сначало выполните open()";
}

void tst_VornFile::openRefusals()
{
    QFETCH(QString, code);
    QFETCH(QString, error);
    // A folder in the place of a file makes the "not openable" row fail at opening, although the
    // path exists.
    QDir().mkpath(path(QStringLiteral("sub")));
    QCOMPARE(text(withPaths(code)),
             QStringLiteral("SyntaxError: ")
                 + error.replace(QStringLiteral("MISSING"), path(QStringLiteral("missing.txt")))
                       .replace(QStringLiteral("SUB"), path(QStringLiteral("sub"))));
    // A refused call must leave f closed, whatever the reason for the refusal was.
    QCOMPARE(text(QStringLiteral("f.isOpen()")), QStringLiteral("false"));
}

void tst_VornFile::reopensTheLastFile()
{
    // The array is evaluated from left to right, so isOpen() still sees the closed file before
    // open('') brings the last one back.
    QCOMPARE(text(withPaths(QStringLiteral("f.open(@abc.txt); f.close(); [f.isOpen(), f.open(''), f.readAllStr()].join()"))),
             QStringLiteral("false,true,abc"));
    // Appending one byte to "abc" gives 4, and the size is read although the file is closed again.
    QCOMPARE(text(QStringLiteral("f.close(); f.open('', 'a'); f.write('d'); f.close(); f.size")), QStringLiteral("4"));
}

void tst_VornFile::specialFileName()
{
    PostHost::writeFile(QStringLiteral("stuff/main/conf.txt"), "special");
    // The part before the @ names a folder, so this opens stuff/main/conf.txt. The name property
    // is the last part of the path only.
    QCOMPARE(text(QStringLiteral("f.open('stuff@main/conf.txt'); [f.readAllStr(), f.name].join()")),
             QStringLiteral("special,conf.txt"));
}

void tst_VornFile::properties()
{
    // Before the first open() the texts are empty, the numbers are 0 and atEnd is true, so a loop
    // that reads until atEnd stops at once.
    QCOMPARE(text(QStringLiteral("[f.name, f.absoluteFilePath, f.size, f.mode, f.pos, f.atEnd, f.watcher].join('|')")),
             QStringLiteral("||0||0|true|false"));
    m_ext.run(withPaths(QStringLiteral("f.open(@abc.txt, 'rw'); f.seek(1);")));
    QCOMPARE(text(QStringLiteral("[f.name, f.size, f.mode, f.pos, f.atEnd].join('|')")),
             QStringLiteral("abc.txt|3|rw|1|false"));
    QCOMPARE(text(QStringLiteral("f.absoluteFilePath")), path(QStringLiteral("abc.txt")));
    QCOMPARE(text(QStringLiteral("f.seek(3); f.atEnd")), QStringLiteral("true"));
    // A closed file still knows its size, but position, end and seek() behave as if nothing had
    // been opened.
    QCOMPARE(text(QStringLiteral("f.close(); [f.size, f.pos, f.atEnd, f.seek(0)].join()")), QStringLiteral("3,0,true,false"));
}

void tst_VornFile::codecs()
{
    m_ext.run(withPaths(QStringLiteral("f.open(@c.txt, 'w'); f.writeConv('Жа', 'Windows-1251'); f.close();")));
    // In Windows-1251 the two letters are the single bytes C6 and E0.
    QCOMPARE(contents(QStringLiteral("c.txt")).toHex(), QByteArray("c6e0"));
    m_ext.run(withPaths(QStringLiteral("f.open(@u.txt, 'w'); f.writeConv('Жа'); f.write([0, 65]); f.close();")));
    // Without a codec name the text is written as UTF-8, two bytes a letter, and the list adds the
    // bytes 0 and 65: 4 + 2 = 6. The length is given because the literal contains a zero byte.
    QCOMPARE(contents(QStringLiteral("u.txt")), QByteArray("Жа\0A", 6));
    // The expected text ends before the zero byte, so the A behind it does not show up.
    QCOMPARE(text(withPaths(QStringLiteral("f.open(@u.txt); f.readAllStr()"))), QStringLiteral("Жа"));
    QCOMPARE(text(QStringLiteral("f.readAllStr('UTF-8')")), QStringLiteral("Жа"));
    QCOMPARE(text(QStringLiteral("f.readAllStr('Windows-1251').length")), QStringLiteral("2"));
}

void tst_VornFile::lines()
{
    PostHost::writeFile(QStringLiteral("data/lines.txt"), QByteArray("first\n") + QByteArray(100, 'x') + "\nlast");
    m_ext.run(withPaths(QStringLiteral("f.open(@lines.txt);")));
    // The line break stays part of the line: "first" and its break make 6 characters, hence the
    // position 6, and the hundred x make 101. The last line has no break to keep.
    QCOMPARE(text(QStringLiteral("f.readLine()")), QStringLiteral("first\n"));
    QCOMPARE(text(QStringLiteral("f.pos")), QStringLiteral("6"));
    QCOMPARE(text(QStringLiteral("f.readLine().length")), QStringLiteral("101"));
    QCOMPARE(text(QStringLiteral("f.readLine()")), QStringLiteral("last"));
    // At the end of the file, and on a closed file, the result is an empty string and not an
    // error.
    QCOMPARE(text(QStringLiteral("f.readLine()")), QString());
    QCOMPARE(text(QStringLiteral("f.close(); f.readLine()")), QString());
}

void tst_VornFile::readLimit_data()
{
    QTest::addColumn<qint64>("fileSize");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<qint64>("read");
    QTest::newRow("exactly the limit") << VornFile::kReadLimit << qint64(-1) << VornFile::kReadLimit;
    // One byte over the limit gives nothing at all, not the first part of the file, so a script
    // can't take a cut result for the whole.
    QTest::newRow("one byte more") << VornFile::kReadLimit + 1 << qint64(-1) << qint64(0);
    // The count itself is checked against the limit, so it is refused even though the file has
    // just 10 bytes.
    QTest::newRow("a count above the limit") << qint64(10) << VornFile::kReadLimit + 1 << qint64(0);
    QTest::newRow("a count within the file") << VornFile::kReadLimit + 1 << qint64(5) << qint64(5);
}

void tst_VornFile::readLimit()
{
    QFETCH(qint64, fileSize);
    QFETCH(qint64, count);
    QFETCH(qint64, read);
    QFile big(path(QStringLiteral("big.bin")));
    QVERIFY(big.open(QIODevice::WriteOnly));
    // Sets the size without writing the bytes one by one; the content does not matter here.
    QVERIFY(big.resize(fileSize));
    big.close();
    QVERIFY(text(withPaths(QStringLiteral("f.open(@big.bin)"))) == QLatin1String("true"));
    QCOMPARE(qint64(file()->readByteArr(count).toByteArray().size()), read);
    // An expected size of 0 marks the refused rows, and the message must appear in those and in no
    // other.
    QCOMPARE(m_ext.logHas(QStringLiteral("ограничение на объем данных")), read == 0);
    // The list form of every byte is only built for the small reads.
    file()->seek(0);
    // The read above moved the position, hence the seek back before the second read. Refused rows
    // come through here too, with read at 0, and must give an empty list.
    if (read < VornFile::kReadLimit)
        QCOMPARE(qint64(file()->readArr(count).toList().size()), read);
}

void tst_VornFile::devicesAreBounded()
{
    // This device has no end, so reads without a count must come back empty instead of running on,
    // while a count of 3 gives three zero bytes.
    QVERIFY(text(QStringLiteral("f.open('/dev/zero')")) == QLatin1String("true"));
    QCOMPARE(file()->readByteArr().toByteArray().size(), 0);
    QCOMPARE(text(QStringLiteral("f.readLine().length")), QStringLiteral("0"));
    QCOMPARE(file()->data()->size(), 0);
    QCOMPARE(file()->readByteArr(3).toByteArray(), QByteArray(3, '\0'));
}

void tst_VornFile::writeRefusals()
{
    // Two answers for a refused write: 0 when the file is not open, -1 when it is open but the
    // value has a type that can't be written.
    QCOMPARE(text(QStringLiteral("f.write('x')")), QStringLiteral("0"));
    m_ext.run(withPaths(QStringLiteral("f.open(@abc.txt, 'a')")));
    QCOMPARE(text(QStringLiteral("f.write(true)")), QStringLiteral("-1"));
    QCOMPARE(text(QStringLiteral("f.writeConv(2.5)")), QStringLiteral("-1"));
    QCOMPARE(text(QStringLiteral("f.close(); f.write('x')")), QStringLiteral("0"));
    QCOMPARE(contents(QStringLiteral("abc.txt")), QByteArray("abc"));
}

void tst_VornFile::renameAndRemove()
{
    PostHost::writeFile(QStringLiteral("data/other.txt"), "o");
    // There is nothing to rename before the first open(), so the answer is false and not an error.
    QCOMPARE(text(withPaths(QStringLiteral("f.rename(@moved.txt)"))), QStringLiteral("false"));
    QCOMPARE(text(withPaths(QStringLiteral("f.open(@abc.txt); f.rename(@moved.txt)"))), QStringLiteral("true"));
    QVERIFY(QFileInfo::exists(path(QStringLiteral("moved.txt"))));
    QCOMPARE(text(withPaths(QStringLiteral("f.remove(@other.txt)"))), QStringLiteral("true"));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("other.txt"))));
    QVERIFY(QFileInfo::exists(path(QStringLiteral("moved.txt"))));
    // Without an argument remove() takes the object's own file. That is moved.txt by now, since
    // rename() made the object follow the new name.
    QCOMPARE(text(QStringLiteral("f.remove()")), QStringLiteral("true"));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("moved.txt"))));
}

void tst_VornFile::watcher()
{
    // The file is closed before the watch starts: watching goes by the name and needs no open
    // file.
    m_ext.run(withPaths(QStringLiteral("var changed = ''; f.fileChanged.connect(function (p) { changed = p; });"
                                       "f.open(@abc.txt); f.close(); f.watcher = true;")));
    QCOMPARE(text(QStringLiteral("f.watcher")), QStringLiteral("true"));
    PostHost::writeFile(QStringLiteral("data/abc.txt"), "changed");
    // The change is reported through the event loop, which this check keeps running while it
    // waits.
    QTRY_COMPARE(text(QStringLiteral("changed")), path(QStringLiteral("abc.txt")));
    // The message about ending the watch is not expected at the threshold 2 that init() sets.
    setLogThreshold(4);
    m_ext.run(QStringLiteral("f.watcher = false;"));
    QVERIFY(m_ext.logHas(QStringLiteral("отключить наблюдение за %1").arg(path(QStringLiteral("abc.txt")))));
    QCOMPARE(text(QStringLiteral("f.watcher")), QStringLiteral("false"));
    m_ext.run(QStringLiteral("f.clearWatcher()"));
}

void tst_VornFile::bytesForOtherObjects()
{
    m_ext.run(withPaths(QStringLiteral("f.open(@abc.txt);")));
    QCOMPARE(text(QStringLiteral("jsext.printHex(f)")), QStringLiteral("0x61 0x62 0x63"));
    // Another object takes the bytes from the current position on, so after seek(1) the 0x61 is
    // gone. readAllStr() differs in this.
    QCOMPARE(text(QStringLiteral("f.seek(1); jsext.printHex(f)")), QStringLiteral("0x62 0x63"));
    QCOMPARE(text(QStringLiteral("f.seek(0); f.readArr(2).join()")), QStringLiteral("97,98"));
}

void tst_VornFile::staticFunctions_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("result");
    QTest::newRow("exists") << "[f.exists(@abc.txt), f.exists(@none), f.exists('')].join()" << "true,false,false";
    QTest::newRow("isFile") << "[f.isFile(@abc.txt), f.isFile(@dir), f.isFile('')].join()" << "true,false,false";
    QTest::newRow("isDir") << "[f.isDir(@dir), f.isDir(@abc.txt), f.isDir('')].join()" << "true,false,false";
    QTest::newRow("suffix") << "f.suffix('a/b.tar.gz')" << "gz";
    QTest::newRow("mkdir and rmdir") << "[f.mkdir(@made), f.isDir(@made), f.rmdir(@made), f.mkdir('')].join()"
                                     << "true,true,true,false";
    // rmpath() also removes parent folders that have become empty, so deep goes with er. The data
    // folder stays, as abc.txt and dir are still in it.
    QTest::newRow("mkpath and rmpath") << "[f.mkpath(@deep/er), f.rmpath(@deep/er), f.isDir(@deep)].join()"
                                       << "true,true,false";
    QTest::newRow("remFile") << "[f.remFile(@abc.txt), f.exists(@abc.txt), f.remFile('')].join()" << "true,false,false";
    QTest::newRow("separator") << "f.separator()" << "/";
    QTest::newRow("root") << "f.rootPath()" << "/";
    QTest::newRow("home") << "f.homePath() === '" + QDir::homePath() + "'" << "true";
    QTest::newRow("temp") << "f.tempPath() === '" + QDir::tempPath() + "'" << "true";
    QTest::newRow("current") << "f.currentPath() === '" + QDir::currentPath() + "'" << "true";
}

void tst_VornFile::staticFunctions()
{
    QFETCH(QString, code);
    QFETCH(QString, result);
    QDir().mkpath(path(QStringLiteral("dir")));
    // withPaths() leaves @deep/er as '.../deep'/er, with the quote too early. Moving the quote
    // behind /er gives '.../deep/er'; the other rows have no such text and pass unchanged.
    QCOMPARE(text(withPaths(code).replace(QStringLiteral("'/er"), QStringLiteral("/er'"))
                      .replace(QStringLiteral("deep'/er"), QStringLiteral("deep/er'"))),
             result);
}

void tst_VornFile::tempFileName()
{
    const QString name = text(QStringLiteral("f.genTempFileName('tmp')"));
    // The folder's path is escaped because its dots and other signs would act as pattern
    // characters.
    QVERIFY2(QRegularExpression(QStringLiteral("^%1/[0-9A-F]{6}-[0-9A-F]{6}\\.tmp$")
                                    .arg(QRegularExpression::escape(QDir::tempPath())))
                 .match(name).hasMatch(),
             qPrintable(name));
    // Just a name is made, not the file, so the caller has to create it.
    QVERIFY(!QFileInfo::exists(name));
    QVERIFY(QRegularExpression(QStringLiteral("/[0-9A-F]{6}-[0-9A-F]{6}$")).match(VornFile::genTempFileName()).hasMatch());
}

VORN_POST_TEST_MAIN(tst_VornFile)
#include "tst_vornfile.moc"
