/*
 * Checks the settings objects from the script side: test code evaluates script text in a post of a
 * running server and compares the results as strings. initTestCase starts the server once, loads
 * the plug-in and defines err(), and init then puts a fresh object in the global ini before each
 * test. The engine is shared by all tests, so other globals, such as r or other, stay behind.
 * Files are created in a temporary folder, which also stands in for the user's configuration
 * folder.
 */
#include <QtTest>

#include <QScriptEngine>

#include "posthost.h"

// VORN_ini objects made by a post script of a real server that loaded the
// settings plug-in: INI files the script names, native stores by
// organization, and the errors that name the call to make first.
class tst_PluginSetting : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test knows these three by name: the first runs once before all tests, the second once
    // after them, and init before each test and each data row. A slot ending in _data fills the
    // table for the test it is named after.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void pluginAndConstructor();
    void installNeedsTheEngine();
    void objectNames_data();
    void objectNames();
    void iniRoundTripWithGroupsAndArrays();
    void everyStoreCallNeedsAStore_data();
    void everyStoreCallNeedsAStore();
    void namesReadWithoutAStore();
    void missingFileClosesTheStore();
    void formatNames_data();
    void formatNames();
    void scopeNames_data();
    void scopeNames();
    void formatFollowsTheStore();
    void organizationStoreAndSearchPath();
    void closeTwice();
    void valueDefaults();
    void codecOfTheFile();

private:
    // An exception comes back as the thrown value.
    QScriptValue eval(const QString& code) { return m_post->scriptEngine()->evaluate(code); }
    // Arrays come out joined by commas, and a thrown error as its message text, so an unexpected
    // exception shows up in the failed comparison.
    QString text(const QString& code) { return eval(code).toString(); }
    QString iniFile(const QString& name, const QByteArray& content);

    PostHost m_host;
    VornPost* m_post = nullptr;
    // Deletes the folder and its files when the test object goes.
    QTemporaryDir m_files;
};

void tst_PluginSetting::initTestCase()
{
    // Native stores of the test land in its own folder, not the user's.
    qputenv("XDG_CONFIG_HOME", m_files.filePath(QStringLiteral("config")).toLocal8Bit());
    // The variable has to be set by now, because Qt works out its settings paths on first use and
    // keeps them.
    QVERIFY(m_host.startServer());
    m_post = m_host.startPost(QStringLiteral("ini"));
    // Loading the plug-in must be enough to make the constructor global; no separate install call
    // is made.
    QCOMPARE(text(QStringLiteral("var plugin = post.loadPlugin('PluginSetting'); typeof VORN_ini")), QStringLiteral("function"));
    // err() returns the message of what f throws, or 'none', so success and failure can be
    // compared as plain text.
    eval(QStringLiteral("function err(f) { try { f(); return 'none'; } catch (e) { return e.message; } }"));
}

void tst_PluginSetting::cleanupTestCase()
{
    m_host.stop();
}

// A new object for each row keeps the format, scope, names and store of one row from reaching the
// next.
void tst_PluginSetting::init()
{
    eval(QStringLiteral("var ini = new VORN_ini();"));
}

// Empty content still creates the file, which matters because setFilename refuses a path that does
// not exist.
QString tst_PluginSetting::iniFile(const QString& name, const QByteArray& content)
{
    const QString path = m_files.filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
    return path;
}

void tst_PluginSetting::pluginAndConstructor()
{
    QCOMPARE(text(QStringLiteral("[plugin.objectName, plugin.objects(), VORN_ini.name, VORN_ini.length].join()")),
             QStringLiteral("plugin_iniSetting,VORN_ini,VORN_ini,1"));
    // The assignment must have no effect and the name must not be enumerable: indexOf gives -1,
    // typeof still gives "function", and the two join to "-1function".
    QCOMPARE(text(QStringLiteral("VORN_ini = 5; Object.keys(this).indexOf('VORN_ini') + typeof VORN_ini")),
             QStringLiteral("-1function"));
}

// Passing the plug-in in place of an engine must give false and a log line. QTRY_VERIFY keeps
// polling, so the line may arrive a little after the script result.
void tst_PluginSetting::installNeedsTheEngine()
{
    m_host.markLog();
    QCOMPARE(text(QStringLiteral("String(plugin.install(plugin))")), QStringLiteral("false"));
    QTRY_VERIFY(m_host.logHas(QStringLiteral("вызвать можно только как install(scriptEngine)  - отмена")));
}

// Only a non-empty string names the object; '' and the number 7 both fall back to "ini".
void tst_PluginSetting::objectNames_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("name");
    QTest::newRow("no argument") << "new VORN_ini()" << "ini";
    QTest::newRow("a name") << "new VORN_ini('shop')" << "shop";
    QTest::newRow("empty text") << "new VORN_ini('')" << "ini";
    QTest::newRow("a number") << "new VORN_ini(7)" << "ini";
}

void tst_PluginSetting::objectNames()
{
    QFETCH(QString, call);
    QFETCH(QString, name);
    QCOMPARE(text(call + QStringLiteral(".objectName")), name);
}

// One object writes and closes, the raw bytes are checked, and a second object reads the same
// file, so an error shared by writing and reading cannot hide.
void tst_PluginSetting::iniRoundTripWithGroupsAndArrays()
{
    const QString path = iniFile(QStringLiteral("shop.ini"), QByteArray());
    const QString written = text(QStringLiteral(
        "var w = new VORN_ini('w'); w.setFilename('%1');"
        "w.setValue('title', 'Лавка'); w.beginGroup('kassa'); w.setValue('port', 8081); w.setValue('name', 'k1');"
        "var g = w.group(); w.endGroup();"
        "w.beginWriteArray('items'); ['a', 'b', 'c'].forEach(function (v, i) { w.setArrayIndex(i); w.setValue('sku', v); });"
        "w.endArray(); w.close(); g").arg(path));
    // group() was read between beginGroup and endGroup, hence the group name and not an empty
    // text.
    QCOMPARE(written, QStringLiteral("kassa"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // Keys are stored sorted, so name precedes port although port was written first.
    QVERIFY2(content.contains("[kassa]\nname=k1\nport=8081\n"), content.constData());
    // Script indexes start at 0 but the file counts from 1: index 0 becomes 1\sku. No size was
    // given, so endArray writes the 3 found from the highest index.
    QVERIFY2(content.contains("[items]\n1\\sku=a\n2\\sku=b\n3\\sku=c\nsize=3\n"), content.constData());

    // The leading 0 is the number setFilename returns, while r.status gives the same state as a
    // name. An array shows up as an ordinary child group, so items stands beside kassa, and title
    // is the only key outside a group.
    QCOMPARE(text(QStringLiteral(
                 "var r = new VORN_ini('r'); var status = r.setFilename('%1'); var n = r.beginReadArray('items'); var skus = [];"
                 "for (var i = 0; i < n; ++i) { r.setArrayIndex(i); skus.push(r.value('sku')); } r.endArray();"
                 "[status, r.status, r.format, r.value('title'), r.value('kassa/port'), skus.join('|'),"
                 " r.childGroups().join('|'), r.childKeys().join('|'), r.contains('kassa/name'), r.isWritable()].join()")
                 .arg(path)),
             QStringLiteral("0,NoError,Ini,Лавка,8081,a|b|c,items|kassa,title,true,true"));
    // Removing a group's name takes its keys name and port with it; the array remains as plain
    // keys together with its size.
    QCOMPARE(text(QStringLiteral("r.remove('kassa'); r.sync(); r.allKeys().join('|')")),
             QStringLiteral("items/1/sku|items/2/sku|items/3/sku|items/size|title"));
    QCOMPARE(text(QStringLiteral("r.clear(); r.allKeys().length")), QStringLiteral("0"));
}

// The second column is the call that the error must tell the script to make first.
void tst_PluginSetting::everyStoreCallNeedsAStore_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("first");
    // Calls with an optional argument appear in both forms, because each form is a separate
    // overload with its own check.
    for (const char* call : {"getFileName()", "group()", "allKeys()", "childKeys()", "childGroups()", "isWritable()",
                             "contains('a')", "fallbacksEnabled()", "beginReadArray('a')", "value('a', 1)", "value('a')",
                             "setting_status()", "setting_format()", "setting_scope()", "clear()", "sync()",
                             "beginGroup('a')", "endGroup()", "beginWriteArray('a', 2)", "beginWriteArray('a')",
                             "endArray()", "setArrayIndex(0)", "setValue('a', 1)", "remove('a')",
                             "setFallbacksEnabled(true)", "setCodec('UTF-8')", "setSystemIniPath('/tmp')",
                             "setUserIniPath('/tmp')"})
        QTest::newRow(call) << QString::fromLatin1(call) << "setFilename()";
    // getPath() is the exception: its error points to setPath().
    QTest::newRow("getPath()") << "getPath()" << "setPath()";
    // These two rows read properties, not methods, and reading them needs a store as well.
    QTest::newRow("application") << "application" << "setFilename()";
    QTest::newRow("organization") << "organization" << "setFilename()";
}

// init has just made ini and nothing has opened a store. The row text is pasted in after "ini.",
// so "group()" runs as ini.group().
void tst_PluginSetting::everyStoreCallNeedsAStore()
{
    QFETCH(QString, call);
    QFETCH(QString, first);
    QCOMPARE(text(QStringLiteral("err(function () { return ini.%1; })").arg(call)),
             QStringLiteral("необходимо сначало выполнить %1").arg(first));
}

void tst_PluginSetting::namesReadWithoutAStore()
{
    // These three properties fall back to values held without a store, so reading them must not
    // throw.
    QCOMPARE(text(QStringLiteral("err(function () { return ini.status + ini.format + ini.scope; })")), QStringLiteral("none"));
    QCOMPARE(text(QStringLiteral("[ini.status, ini.format, ini.scope].join()")), QStringLiteral("Unknow,Native,User"));
    // A write of organization or application only keeps the text.
    QCOMPARE(text(QStringLiteral("err(function () { ini.organization = 'o'; ini.application = 'a'; })")),
             QStringLiteral("none"));
}

// A good file is opened first, so that the failed second call can be seen to close the earlier
// store and not just to leave none open.
void tst_PluginSetting::missingFileClosesTheStore()
{
    const QString path = iniFile(QStringLiteral("there.ini"), "a=1\n");
    const QString missing = m_files.filePath(QStringLiteral("missing.ini"));
    QCOMPARE(text(QStringLiteral("ini.setFilename('%1')").arg(path)), QStringLiteral("0"));
    QCOMPARE(text(QStringLiteral("err(function () { ini.setFilename('%1'); })").arg(missing)),
             QStringLiteral("файл %1 не найден").arg(missing));
    // setFilename throws, so its -1 never reaches the script and result stays undefined.
    QCOMPARE(text(QStringLiteral("var result; try { result = ini.setFilename('%1'); } catch (e) {} String(result)").arg(missing)),
             QStringLiteral("undefined"));
    QCOMPARE(text(QStringLiteral("err(function () { ini.group(); })")),
             QStringLiteral("необходимо сначало выполнить setFilename()"));
    // The refused call must not create the file either.
    QVERIFY(!QFile::exists(missing));
}

// Acceptance depends on single letters, not whole words: "abi" passes as Ini because its third
// letter is i, and "Registry64Format" passes as Native through its ninth character, 6. "xyz" fails
// on the third letter and is too short for the ninth.
void tst_PluginSetting::formatNames_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("error");
    const QString refusal = QStringLiteral("format может иметь значения 'Native', 'Ini'");
    QTest::newRow("ini") << "ini" << "Ini" << "none";
    QTest::newRow("INI") << "INI" << "Ini" << "none";
    QTest::newRow("IniFormat") << "IniFormat" << "Ini" << "none";
    QTest::newRow("abi") << "abi" << "Ini" << "none";
    QTest::newRow("NativeFormat") << "NativeFormat" << "Native" << "none";
    QTest::newRow("Registry64Format") << "Registry64Format" << "Native" << "none";
    QTest::newRow("xyz") << "xyz" << "Ini" << refusal;
    QTest::newRow("two letters") << "in" << "Ini" << refusal;
    QTest::newRow("empty") << "" << "Ini" << refusal;
}

void tst_PluginSetting::formatNames()
{
    QFETCH(QString, written);
    QFETCH(QString, read);
    QFETCH(QString, error);
    // Written over Ini, so that a refused name shows the kept value.
    eval(QStringLiteral("ini.format = 'ini'"));
    QCOMPARE(text(QStringLiteral("err(function () { ini.format = '%1'; })").arg(written)), error);
    // No store is open, so this reads the object's own setting.
    QCOMPARE(text(QStringLiteral("ini.format")), read);
}

// Only the first letter counts, in either case. The refused rows read "User" because that is what
// a new object starts with.
void tst_PluginSetting::scopeNames_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("error");
    const QString refusal = QStringLiteral("scope может иметь значения 'User', 'System'");
    QTest::newRow("system") << "system" << "System" << "none";
    QTest::newRow("SystemScope") << "SystemScope" << "System" << "none";
    QTest::newRow("User") << "User" << "User" << "none";
    QTest::newRow("empty") << "" << "User" << refusal;
    QTest::newRow("other") << "global" << "User" << refusal;
}

void tst_PluginSetting::scopeNames()
{
    QFETCH(QString, written);
    QFETCH(QString, read);
    QFETCH(QString, error);
    QCOMPARE(text(QStringLiteral("err(function () { ini.scope = '%1'; })").arg(written)), error);
    QCOMPARE(text(QStringLiteral("ini.scope")), read);
}

// Opening by file name makes the format Ini, code 1; setPath on the same object turns it back to
// Native, code 0.
void tst_PluginSetting::formatFollowsTheStore()
{
    const QString path = iniFile(QStringLiteral("f.ini"), "a=1\n");
    const QString native = m_files.filePath(QStringLiteral("native.conf"));
    QCOMPARE(text(QStringLiteral("ini.setFilename('%1'); [ini.format, ini.setting_format()].join()").arg(path)),
             QStringLiteral("Ini,1"));
    // The file native.conf does not exist yet: setPath makes no such check, and with no
    // organization or application set it takes the path as the file itself.
    QCOMPARE(text(QStringLiteral("ini.setPath('%1'); [ini.format, ini.setting_format(), ini.getPath() === '%1'].join()")
                      .arg(native)),
             QStringLiteral("Native,0,true"));
}

void tst_PluginSetting::organizationStoreAndSearchPath()
{
    const QString later = m_files.filePath(QStringLiteral("search"));
    const QString file = text(QStringLiteral(
        "ini.organization = 'VornTest'; ini.application = 'till'; var st = ini.setPath('%1');"
        "ini.setValue('k', 'v'); ini.sync(); [st, ini.organization, ini.application].join() + ' ' + ini.getFileName()").arg(later));
    // The first store still lies under the configuration folder, because the path given to setPath
    // takes effect only after that store is made.
    QCOMPARE(file, QStringLiteral("0,VornTest,till %1").arg(m_files.filePath(QStringLiteral("config/VornTest/till.conf"))));
    QVERIFY(QFile::exists(m_files.filePath(QStringLiteral("config/VornTest/till.conf"))));
    // The path given is where stores opened afterwards are looked for.
    QCOMPARE(text(QStringLiteral("var other = new VORN_ini(); other.organization = 'VornTest'; other.application = 'late';"
                                 "other.setPath('%1'); other.getFileName()").arg(later)),
             later + QStringLiteral("/VornTest/late.conf"));
}

// close() must be harmless with no store at all and also after a store has been closed.
void tst_PluginSetting::closeTwice()
{
    QCOMPARE(text(QStringLiteral("err(function () { ini.close(); ini.close(); })")), QStringLiteral("none"));
    const QString path = iniFile(QStringLiteral("c.ini"), QByteArray());
    QCOMPARE(text(QStringLiteral("err(function () { ini.setFilename('%1'); ini.setValue('x', 1); ini.close(); ini.close(); })")
                      .arg(path)),
             QStringLiteral("none"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // No sync() was called, so close() itself must have written the value.
    QVERIFY(file.readAll().contains("x=1"));
}

void tst_PluginSetting::valueDefaults()
{
    const QString path = iniFile(QStringLiteral("v.ini"), "a=1\n");
    // A missing key gives undefined without a default and 5 with one; the stored 1 wins over the
    // default.
    QCOMPARE(text(QStringLiteral("ini.setFilename('%1'); [typeof ini.value('b'), ini.value('b', 5), ini.value('a', 5)].join()")
                      .arg(path)),
             QStringLiteral("undefined,5,1"));
}

// The name is stored in Windows-1251 bytes. The codec is set after the file is opened, and the
// value read afterwards must already be decoded with it.
void tst_PluginSetting::codecOfTheFile()
{
    const QString path = iniFile(QStringLiteral("cp.ini"), "name=\xcb\xe0\xe2\xea\xe0\n");
    QCOMPARE(text(QStringLiteral("ini.setFilename('%1'); ini.setCodec('Windows-1251'); ini.value('name')").arg(path)),
             QStringLiteral("Лавка"));
}

VORN_POST_TEST_MAIN(tst_PluginSetting)
#include "tst_pluginsetting.moc"
