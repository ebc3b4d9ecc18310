/*
 * Runs host scripts in a real post and checks what the bridge gives back. Before each test
 * function init() starts the host and post p1 and loads the plug-in, which leaves the globals
 * jv8Plugin and j for the scripts; cleanup() stops the host again. The usual path is to write a
 * QML/JS file into the post's folder, let a host script evaluate or load it through j, and compare
 * the result as text. Rows of a table share nothing but the static tag, which belongs to the
 * process and outlasts a post.
 */
#include <QtTest>

#include <QTcpServer>

#include "posthost.h"

// The QML/JS bridge as post scripts use it: the plug-in loaded by the post,
// bridge objects made by Jv8 over files of the post's folder, values handed
// across both ways, and the tag every engine of the process shares.
class tst_PluginJv8 : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void pluginObject();
    void bridgeNames_data();
    void bridgeNames();
    void evaluate_data();
    void evaluate();
    void missingFileIsThrown_data();
    void missingFileIsThrown();
    void errorValues();
    void importModule();
    void loadDocuments();
    void brokenDocumentWarns();
    void copies_data();
    void copies();
    void selfReferenceIsCut();
    void wrapperMethods();
    void constructor_data();
    void constructor();
    void unsupportedArgument();
    void setGlobalObject();
    void qtObjectIsSealed_data();
    void qtObjectIsSealed();
    void callSites_data();
    void callSites();
    void hostObjectsInReach();
    void pathsResolveAgainstThePostFolder();
    void networkDocumentRefused();
    void traceKeepsQtMessages();
    void createdReportOutlivesTheBridge();
    void tagIsShared();
    void tagForgetsADeletedObject();

private:
    QScriptValue run(const QString& code);
    QString text(const QString& code) { return run(code).toString(); }
    void writeFile(const QString& name, const QByteArray& content);
    VornPost* addPost(const QString& name);

    PostHost m_host;
    // Points at post p1 between init() and cleanup() and is null otherwise.
    VornPost* m_post = nullptr;
};

namespace {

// An uncaught exception is the result of evaluate(), so a failing script shows its error text in
// the comparison. Clearing it afterwards lets the next script start without it.
QScriptValue runIn(VornPost* post, const QString& code)
{
    QScriptEngine* engine = post->scriptEngine();
    const QScriptValue result = engine->evaluate(code);
    engine->clearExceptions();
    return result;
}

} // namespace

QScriptValue tst_PluginJv8::run(const QString& code)
{
    return runIn(m_post, code);
}

void tst_PluginJv8::writeFile(const QString& name, const QByteArray& content)
{
    // The folder is that of post p1, whichever post runs the script; files for another post would
    // need another path.
    PostHost::writeFile(QStringLiteral("stuff/p1/") + name, content);
}

VornPost* tst_PluginJv8::addPost(const QString& name)
{
    VornPost* post = m_host.startPost(name);
    // The variables are declared as globals, so later scripts of the same post reach them by name.
    runIn(post, QStringLiteral("var jv8Plugin = post.loadPlugin('PluginJV8'); var j = new Jv8();"));
    return post;
}

void tst_PluginJv8::init()
{
    QVERIFY(m_host.startServer());
    m_post = addPost(QStringLiteral("p1"));
    QVERIFY(m_post);
    // A failed load would leave j undefined; checking here makes init() fail instead of letting
    // each later check fail in its own way.
    QCOMPARE(text(QStringLiteral("typeof j.evaluate")), QStringLiteral("function"));
    // The mark comes after start-up, so that searches of the log begin with what the test itself
    // causes.
    m_host.markLog();
}

void tst_PluginJv8::cleanup()
{
    m_host.stop();
    m_post = nullptr;
}

void tst_PluginJv8::pluginObject()
{
    QCOMPARE(text(QStringLiteral("jv8Plugin.objects()")), QStringLiteral("Jv8"));
    QCOMPARE(text(QStringLiteral("jv8Plugin.objectName")), QStringLiteral("plugin_Proc"));
    // Name and length are joined in one text: "Jv8" followed by 1.
    QCOMPARE(text(QStringLiteral("Jv8.name + Jv8.length")), QStringLiteral("Jv81"));
    // An index of -1 means not found: neither the constructor nor the tag is listed among the keys
    // of its object.
    QCOMPARE(text(QStringLiteral("Object.keys(this).indexOf('Jv8') + ' ' + Object.keys(jv8Plugin).indexOf('tag')")),
             QStringLiteral("-1 -1"));
    // Neither statement may have an effect: the constructor cannot be overwritten nor the accessor
    // deleted, which the next line reads back.
    run(QStringLiteral("Jv8 = 5; delete jv8Plugin.tag;"));
    QCOMPARE(text(QStringLiteral("typeof Jv8 + ' ' + ('tag' in jv8Plugin)")), QStringLiteral("function true"));
    QCOMPARE(text(QStringLiteral("typeof QUrl")), QStringLiteral("function"));
}

void tst_PluginJv8::bridgeNames_data()
{
    QTest::addColumn<QString>("make");
    QTest::addColumn<QString>("name");
    QTest::newRow("with new, no name") << "new Jv8()" << "jv8";
    QTest::newRow("without new") << "Jv8()" << "jv8";
    QTest::newRow("a name") << "new Jv8('view')" << "view";
    // Only a text that is not empty is taken as a name; the number 5 is not turned into "5" but
    // ignored.
    QTest::newRow("a number is no name") << "new Jv8(5)" << "jv8";
    QTest::newRow("an empty name is none") << "new Jv8('')" << "jv8";
}

void tst_PluginJv8::bridgeNames()
{
    QFETCH(QString, make);
    QTEST(text(make + QStringLiteral(".objectName")), "name");
}

void tst_PluginJv8::evaluate_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("expected");
    // join() prints null and undefined both as empty text, so the check compares them itself and
    // joins the answers.
    QTest::newRow("null and undefined in an array")
        << QByteArray("[1, 'a', null, undefined]")
        << "var a = r.toJs5v(); [r.isArray(), a.length, a[0], a[1], a[2] === null, a[3] === undefined].join()"
        << "true,4,1,a,true,true";
    // The size is given because a QByteArray made from the bare literal would end at the zero
    // byte. The rest has an open bracket, so the script would be a syntax error if it were read
    // too.
    QTest::newRow("up to a zero byte") << QByteArray("6 * 7\0 this is not code (", 26) << "r.toInt()" << "42";
    // toInt() drops the fraction, while toString() shows the whole value inside the wrapper's
    // prefix.
    QTest::newRow("a number") << QByteArray("3.5") << "[r.isNumber(), r.toInt(), r.toString()].join()"
                              << "true,3,QJSValue(3.5)";
    // The three parts are the type of a post method, the name of the server object and the type of
    // jsext, as seen from inside the QML/JS engine.
    QTest::newRow("the host objects") << QByteArray("typeof post.loadPlugin + ' ' + server.objectName + ' ' + typeof jsext")
                                      << "r.toString()" << "QJSValue(function server object)";
}

void tst_PluginJv8::evaluate()
{
    QFETCH(QByteArray, source);
    writeFile(QStringLiteral("value.js"), source);
    QFETCH(QString, check);
    QTEST(text(QStringLiteral("var r = j.evaluate('value.js'); ") + check), "expected");
}

void tst_PluginJv8::missingFileIsThrown_data()
{
    QTest::addColumn<QString>("call");
    QTest::newRow("evaluate") << "evaluate";
    QTest::newRow("load") << "load";
    QTest::newRow("importModule") << "importModule";
}

// The name as given, not where it was looked for.
void tst_PluginJv8::missingFileIsThrown()
{
    QFETCH(QString, call);
    // The typeof is part of the answer because the bridge throws a plain string here and no Error
    // object, so scripts cannot read e.message.
    QCOMPARE(text(QStringLiteral("var e; try { j.%1('nowhere/x.js'); } catch (t) { e = t; } typeof e + ': ' + e").arg(call)),
             QStringLiteral("string: файл не найден: nowhere/x.js"));
}

void tst_PluginJv8::errorValues()
{
    writeFile(QStringLiteral("throws.js"), "var x = 1;\nthrow new TypeError('bad ' + x);\n");
    run(QStringLiteral("var r = j.evaluate('throws.js'); var c = r.toJs5v();"));
    // The wrapper and its copy carry the same description, as both are filled by the same
    // function.
    QCOMPARE(text(QStringLiteral("[r.isError(), r.description, c.description, r.line].join('|')")),
             QStringLiteral("true|TypeError: bad 1|TypeError: bad 1|2"));
    QCOMPARE(text(QStringLiteral("Array.isArray(r.stack) + ' ' + r.url.url")), QStringLiteral("true file:throws.js"));
    // Pins the order of the keys as well: the stack is set first, the URL last. This error has a
    // stack and a valid URL; without them their keys would be missing.
    QCOMPARE(text(QStringLiteral("Object.keys(c).join()")),
             QStringLiteral("stack,isValid,description,line,column,messageType,message,url"));
    // An error inside the evaluated file comes back as a value, so the host script runs on to its
    // next statement.
    QCOMPARE(text(QStringLiteral("j.evaluate('throws.js'); 'goes on'")), QStringLiteral("goes on"));
}

void tst_PluginJv8::importModule()
{
    writeFile(QStringLiteral("mod.mjs"), "export function twice(x) { return 2 * x; }\nexport var name = 'mod';\n");
    // The module arrives as an object with its exports as keys. An exported function is copied
    // like any object, so its type in the host is "object" and it cannot be called there.
    QCOMPARE(text(QStringLiteral("var m = j.importModule('mod.mjs'); [m.isObject(), m.toJs5v().name, "
                                 "typeof m.toJs5v().twice].join()")),
             QStringLiteral("true,mod,object"));
}

void tst_PluginJv8::loadDocuments()
{
    writeFile(QStringLiteral("one.qml"), "import QtQml 2.15\nQtObject { objectName: 'one'; property int answer: 42 }\n");
    writeFile(QStringLiteral("two.qml"), "import QtQml 2.15\nQtObject { objectName: 'two' }\n");
    // Connected before the first load, so that every document of this test is recorded.
    run(QStringLiteral("var created = []; j.objectCreated.connect(function (o, url) { created.push(o.objectName); });"));
    QCOMPARE(text(QStringLiteral("var r = j.load('one.qml').toJs5v(); r.length + ' ' + r[0].objectName + ' ' + r[0].answer")),
             QStringLiteral("1 one 42"));
    // load() gives the root objects of the bridge so far, not just the new one: the second call
    // returns both.
    QCOMPARE(text(QStringLiteral("var r = j.load('two.qml').toJs5v(); r.map(function (o) { return o.objectName; }).join()")),
             QStringLiteral("one,two"));
    // A URL goes through the same name: the engine once found that call
    // ambiguous between the text form and the script value form.
    writeFile(QStringLiteral("three.qml"), "import QtQml 2.15\nQtObject { objectName: 'three' }\n");
    const QString url = QUrl::fromLocalFile(PostHost::path(QStringLiteral("stuff/p1/three.qml"))).toString();
    QCOMPARE(text(QStringLiteral("var e = 'none'; try { j.load(new QUrl('%1')); } catch (t) { e = t; } e").arg(url)),
             QStringLiteral("none"));
    // One report for each document in the order of loading, the one given as a URL included.
    QCOMPARE(text(QStringLiteral("created.join()")), QStringLiteral("one,two,three"));
}

void tst_PluginJv8::brokenDocumentWarns()
{
    writeFile(QStringLiteral("one.qml"), "import QtQml 2.15\nQtObject { objectName: 'one' }\n");
    writeFile(QStringLiteral("broken.qml"), "import QtQml 2.15\nQtObject {\n  nosuchproperty: 1\n}\n");
    // The counter tells the two outcomes apart: a created object adds 1, a null object, reported
    // for a failed document, adds 10.
    run(QStringLiteral("var got = []; j.warnings.connect(function (w) { got = got.concat(w); });"
                       "var created = 0; j.objectCreated.connect(function (o) { created += o === null ? 10 : 1; });"
                       "j.load('one.qml');"));
    // The failed document adds no root object, and the one loaded before stays in the list.
    QCOMPARE(text(QStringLiteral("var r = j.load('broken.qml').toJs5v(); r.length + ' ' + r[0].objectName")),
             QStringLiteral("1 one"));
    QCOMPARE(text(QStringLiteral("got.length > 0 && got[0].line + ' ' + got[0].url.url.split('/').pop() + ' '"
                                 " + ('object' in got[0]) + ' ' + /nosuchproperty/.test(got[0].description)")),
             QStringLiteral("3 broken.qml false true"));
    // One success and one failure: 1 + 10.
    QCOMPARE(run(QStringLiteral("created")).toInt32(), 11);
}

void tst_PluginJv8::copies_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("expected");
    // Only index 0 is set, yet the copy has length 3 with undefined in the holes.
    QTest::newRow("a sparse array")
        << QByteArray("var a = new Array(3); a[0] = 'x'; a")
        << "var c = r.toJs5v(); [c.length, c[0], c[1] === undefined, c[2] === undefined].join()" << "3,x,true,true";
    QTest::newRow("a nested object")
        << QByteArray("({n: 1, s: 'two', inner: {list: [true, null]}})")
        << "var c = r.toJs5v(); [c.n, c.s, c.inner.list[0], c.inner.list[1] === null].join()" << "1,two,true,true";
    // Months count from 0, so this is 3 February. Building and reading the date in UTC keeps the
    // day the same in every time zone.
    QTest::newRow("a date") << QByteArray("new Date(Date.UTC(2024, 1, 3))")
                            << "var c = r.toJs5v(); [r.isDate(), c instanceof Date, c.getUTCDate()].join()"
                            << "true,true,3";
    // The copy holds a QRegExp variant, so it is an object to the host script but not an instance
    // of its RegExp.
    QTest::newRow("a regular expression is a variant")
        << QByteArray("/ab+c/") << "var c = r.toJs5v(); [r.isRegExp(), c instanceof RegExp, typeof c].join()"
        << "true,false,object";
    // The object stays reachable in the QML/JS engine under the name kept. The copy's n is set to
    // 5, and a second file then reads the original, still 1.
    QTest::newRow("a copy is a copy") << QByteArray("var o = {n: 1}; setGlobalObject('kept', o); o")
                                      << "var c = r.toJs5v(); c.n = 5; j.evaluate('later.js').toInt()" << "1";
}

void tst_PluginJv8::copies()
{
    QFETCH(QByteArray, source);
    writeFile(QStringLiteral("value.js"), source);
    // Written for every row, though only the last one evaluates it.
    writeFile(QStringLiteral("later.js"), "kept.n");
    QFETCH(QString, check);
    QTEST(text(QStringLiteral("var r = j.evaluate('value.js'); ") + check), "expected");
}

// A copy of an object that refers to itself, or of one nested deeper than
// any data a script passes, ends: the repeated or too deep object is null.
void tst_PluginJv8::selfReferenceIsCut()
{
    // The object refers to itself directly and through its list. Both references meet the object
    // while it is still being copied and become null; the name and the number beside them are
    // kept.
    writeFile(QStringLiteral("cycle.js"), "var o = {name: 'o', list: [1]}; o.self = o; o.list.push(o); o");
    QCOMPARE(text(QStringLiteral("var c = j.evaluate('cycle.js').toJs5v(); [c.name, c.self === null, c.list[0], "
                                 "c.list[1] === null].join()")),
             QStringLiteral("o,true,1,true"));
    writeFile(QStringLiteral("deep.js"), "var top = {}, at = top; for (var i = 0; i < 200; ++i) { at.next = {i: i}; at = at.next; } top");
    // The loop counts steps down the copy. The outermost object and 63 below it are copied, so
    // after 63 steps the next one is null, far short of the 200 created.
    QCOMPARE(text(QStringLiteral("var at = j.evaluate('deep.js').toJs5v(), n = 0; while (at && at.next) { at = at.next; ++n; } "
                                 "n + ' ' + (at.next === null)")),
             QStringLiteral("63 true"));
}

void tst_PluginJv8::wrapperMethods()
{
    // The methods are called on a plain object with no held value, which reads as undefined and
    // not as the 1 in w.
    QCOMPARE(text(QStringLiteral("var w = new QJSValue(1); [w.isNull.call({}), w.isUndefined.call({})].join()")),
             QStringLiteral("false,true"));
    // The methods are set on each wrapper itself, so they would fill a for-in loop over it if they
    // were enumerable.
    QCOMPARE(text(QStringLiteral("Object.keys(new QJSValue(1)).length")), QStringLiteral("0"));
    writeFile(QStringLiteral("value.js"), "scriptEngine");
    // deleteLater is hidden so that a script cannot destroy the engine object. Two conversions of
    // one QObject give two script objects, hence the false.
    QCOMPARE(text(QStringLiteral("var r = j.evaluate('value.js'); [r.isQObject(), typeof r.toQObject().deleteLater,"
                                 " r.toQObject() === r.toJs5v()].join()")),
             QStringLiteral("true,undefined,false"));
}

void tst_PluginJv8::constructor_data()
{
    QTest::addColumn<QString>("make");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("expected");
    // Called without new on purpose; the result has to be a wrapper all the same.
    QTest::newRow("nothing") << "QJSValue()" << "w.isUndefined()" << "true";
    QTest::newRow("a number needs no engine") << "new QJSValue(5)" << "w.isNumber() + ' ' + w.toInt()" << "true 5";
    // The bridge only names the engine, and no value follows it.
    QTest::newRow("a bridge alone") << "new QJSValue(j)" << "w.isUndefined()" << "true";
    // A map needs an engine to be built in, which the leading bridge supplies; the copy back to
    // the host shows that nothing was lost on the way.
    QTest::newRow("an object through a bridge")
        << "new QJSValue(j, {a: 1, b: [2]})" << "w.isObject() + ' ' + JSON.stringify(w.toJs5v())"
        << "true {\"a\":1,\"b\":[2]}";
    // The held text is passed on as it is, not wrapped a second time, so the prefix appears once.
    QTest::newRow("another wrapper")
        << "new QJSValue(new QJSValue(j, 'text'))" << "w.isString() + ' ' + w.toString()" << "true QJSValue(text)";
}

void tst_PluginJv8::constructor()
{
    QFETCH(QString, make);
    QFETCH(QString, check);
    QTEST(text(QStringLiteral("var w = ") + make + QStringLiteral("; ") + check), "expected");
    // Name, length 1 and key index -1 in one text: the constructor is not listed among the
    // globals.
    QCOMPARE(text(QStringLiteral("QJSValue.name + QJSValue.length + Object.keys(this).indexOf('QJSValue')")),
             QStringLiteral("QJSValue1-1"));
}

void tst_PluginJv8::unsupportedArgument()
{
    // No bridge is given and the new object holds no value that could name an engine, so the map
    // cannot be converted. The message carries the variant type and its number.
    QCOMPARE(text(QStringLiteral("var e; try { new QJSValue({a: 1}); } catch (t) { e = t; } e.message")),
             QStringLiteral("тип данных 'QVariantMap' (8) не поддерживается"));
}

void tst_PluginJv8::setGlobalObject()
{
    // The number 5 serves as the property name "5", and the call gives back the value it has set.
    writeFile(QStringLiteral("set.js"), "setGlobalObject(5, 'five')");
    // A second file reads the property, so it lives in the engine and not just during one
    // evaluation. The function itself stays callable afterwards.
    writeFile(QStringLiteral("get.js"), "this['5'] + ' ' + typeof setGlobalObject");
    QCOMPARE(text(QStringLiteral("j.evaluate('set.js').toJs5v()")), QStringLiteral("five"));
    QCOMPARE(text(QStringLiteral("j.evaluate('get.js').toJs5v()")), QStringLiteral("five function"));
}

void tst_PluginJv8::qtObjectIsSealed_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("expected");
    QTest::newRow("post_path") << QByteArray("Qt.post_path = 'elsewhere'; Qt.post_path") << "";
    // The assignment is ignored without an error: the property still is the engine object itself.
    QTest::newRow("engine") << QByteArray("Qt.engine = 1; Qt.engine === scriptEngine") << "true";
    QTest::newRow("an enum") << QByteArray("Qt.AlignLeft = 7; Qt.AlignLeft") << "1";
    // The enums can be read by name, but listing the keys of Qt does not show them.
    QTest::newRow("enums are not listed") << QByteArray("Object.keys(Qt).indexOf('AlignLeft')") << "-1";
}

void tst_PluginJv8::qtObjectIsSealed()
{
    QFETCH(QByteArray, source);
    writeFile(QStringLiteral("qt.js"), source);
    QFETCH(QString, expected);
    // A row whose expected text is empty is compared with the post's folder, a path known only at
    // run time.
    QCOMPARE(text(QStringLiteral("j.evaluate('qt.js').toJs5v()")),
             expected.isEmpty() ? PostHost::path(QStringLiteral("stuff/p1")) : expected);
}

void tst_PluginJv8::callSites_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expected");
    QTest::newRow("file_line") << "console.file_line()" << "site.qml:4";
    QTest::newRow("file") << "console.file()" << "site.qml";
    QTest::newRow("line") << "console.line()" << "4";
    QTest::newRow("the probe's own position") << "console.file_line(-1)" << "site.qml:4";
    // Past the last frame each query has a fixed answer, with -1 as the line, and none of them
    // throws.
    QTest::newRow("beyond the stack") << "console.file_line(1000) + ' ' + console.file(1000) + ' ' + console.line(1000)"
                                      << "<unknown>:-1 <unknown> -1";
    QTest::newRow("an unset callable") << "setGlobalObject.length >= 0 && String(typeof console.line)" << "function";
}

void tst_PluginJv8::callSites()
{
    QFETCH(QString, query);
    writeFile(QStringLiteral("qml/site.qml"),
              QStringLiteral("import QtQml 2.15\nQtObject {\n    function where() {\n        return String(%1);\n    }\n}\n")
                  .arg(query)
                  .toUtf8());
    // The function belongs to the QML document but is called from the host script, so the frames
    // asked about are those of the QML/JS engine.
    QTEST(text(QStringLiteral("j.load('qml/site.qml').toJs5v()[0].where()")), "expected");
}

void tst_PluginJv8::hostObjectsInReach()
{
    // The first statements only have to run without an error; the last expression is the value of
    // the file and must equal what the host reads from the same property.
    writeFile(QStringLiteral("host.js"), "post.setProperty ? 1 : 0; jsext.objectName = jsext.objectName; server.logTrsh");
    QCOMPARE(run(QStringLiteral("j.evaluate('host.js').toInt()")).toInt32(), run(QStringLiteral("server.logTrsh")).toInt32());
}

void tst_PluginJv8::pathsResolveAgainstThePostFolder()
{
    const QString dir = PostHost::path(QStringLiteral("stuff/p1"));
    for (const char* folder : {"mods", "a", "plugins"})
        QVERIFY(QDir(dir).mkpath(QLatin1String(folder)));
    run(QStringLiteral("j.addImportPath('mods');"));
    QVERIFY(run(QStringLiteral("j.importPathList")).toVariant().toStringList().contains(dir + QStringLiteral("/mods")));
    // A relative entry is resolved against the post's folder, the number is dropped, and an
    // absolute path is kept as given.
    run(QStringLiteral("j.importPathList = ['a', 5, '/usr'];"));
    const QStringList set{dir + QStringLiteral("/a"), QStringLiteral("/usr")};
    QCOMPARE(run(QStringLiteral("j.importPathList")).toVariant().toStringList(), set);
    // A value that is no list leaves the paths as they were and does not clear them.
    run(QStringLiteral("j.importPathList = 'not a list';"));
    QCOMPARE(run(QStringLiteral("j.importPathList")).toVariant().toStringList(), set);
    run(QStringLiteral("j.pluginPathList = ['plugins'];"));
    QCOMPARE(run(QStringLiteral("j.pluginPathList")).toVariant().toStringList(), QStringList{dir + QStringLiteral("/plugins")});
}

// Downloaded code would have the host's objects in reach: a document from
// the network is loaded only when the script allows it.
void tst_PluginJv8::networkDocumentRefused()
{
    // The server never answers; it is there to show whether a connection is attempted. The port is
    // picked by the system, so it is read back for the URL.
    QTcpServer peer;
    QVERIFY(peer.listen(QHostAddress::LocalHost));
    const QString url = QStringLiteral("http://127.0.0.1:%1/page.qml").arg(peer.serverPort());
    // A text is a file name of the post's folder.
    QCOMPARE(text(QStringLiteral("var e; try { j.load('%1'); } catch (t) { e = t; } e").arg(url)),
             QStringLiteral("файл не найден: ") + url);
    // Refusal is reported in the log, by the name of the switch that would allow it, and is not
    // thrown into the script.
    run(QStringLiteral("j.load(new QUrl('%1'));").arg(url));
    QVERIFY2(m_host.logHas(QStringLiteral("allowNetworkQml")), qPrintable(m_host.logSince()));
    QCOMPARE(text(QStringLiteral("j.allowNetworkQml")), QStringLiteral("false"));
    QVERIFY(!peer.hasPendingConnections());
    run(QStringLiteral("j.allowNetworkQml = true; j.load(new QUrl('%1'));").arg(url));
    // The connection comes in through the event loop, so the check has to be repeated for a while.
    QTRY_VERIFY(peer.hasPendingConnections());
}

// The trace changes how Qt's messages look while it is on; switched off it
// leaves them readable, not blank.
void tst_PluginJv8::traceKeepsQtMessages()
{
    const QMessageLogContext context;
    run(QStringLiteral("j.traceLog = true;"));
    // With the trace on only the end is compared, as the trace may put text of its own in front of
    // the message.
    QVERIFY(qFormatLogMessage(QtDebugMsg, context, QStringLiteral("probe")).endsWith(QStringLiteral("probe")));
    run(QStringLiteral("j.traceLog = false;"));
    // Switched off, the message has to come out exactly as given, with nothing before or after it.
    QCOMPARE(qFormatLogMessage(QtDebugMsg, context, QStringLiteral("probe")), QStringLiteral("probe"));
    QCOMPARE(text(QStringLiteral("j.traceLog")), QStringLiteral("false"));
}

// The line about a created document is written later; by then the
// document and its bridge may be gone.
void tst_PluginJv8::createdReportOutlivesTheBridge()
{
    writeFile(QStringLiteral("one.qml"), "import QtQml 2.15\nQtObject { objectName: 'one' }\n");
    auto* bridge = qobject_cast<QObject*>(run(QStringLiteral("var gone = new Jv8('gone'); gone.load('one.qml'); gone")).toQObject());
    QVERIFY(bridge);
    // Deleted directly and not with deleteLater(), so the bridge is gone before any posted event
    // is delivered.
    delete bridge;
    // Delivers what is still waiting. The script after it shows that the post's engine still
    // works.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(text(QStringLiteral("String(1 + 1)")), QStringLiteral("2"));
}

void tst_PluginJv8::tagIsShared()
{
    // The tag is static and outlasts a post, so this check needs every test that sets a tag to
    // stand after it.
    QCOMPARE(text(QStringLiteral("typeof jv8Plugin.tag")), QStringLiteral("undefined"));
    run(QStringLiteral("jv8Plugin.tag = 5;"));
    VornPost* other = addPost(QStringLiteral("p2"));
    // The second post reads 5 from the plug-in object and 5 from its bridge, both set through
    // neither of them.
    QCOMPARE(runIn(other, QStringLiteral("jv8Plugin.tag + j.tag")).toInt32(), 10);
    // The object is copied when it is assigned, so the 2 pushed later does not reach the tag.
    run(QStringLiteral("var o = {list: [1]}; j.tag = o; o.list.push(2);"));
    // Each read builds a new object from the stored value, so two reads are never strictly equal,
    // and changing what was read does not change the tag.
    QCOMPARE(runIn(other, QStringLiteral("JSON.stringify(jv8Plugin.tag) + (jv8Plugin.tag === jv8Plugin.tag)")).toString(),
             QStringLiteral("{\"list\":[1]}false"));
    QCOMPARE(text(QStringLiteral("Object.keys(j).indexOf('tag')")), QStringLiteral("-1"));
}

void tst_PluginJv8::tagForgetsADeletedObject()
{
    // The same object is put both under a key and into a list, since nested values have to be
    // watched in both.
    run(QStringLiteral("var held = new Jv8('held'); jv8Plugin.tag = {one: held, list: [held]}; jv8Plugin.tag.one.objectName"));
    QCOMPARE(text(QStringLiteral("jv8Plugin.tag.one.objectName")), QStringLiteral("held"));
    // deleteLater() takes effect in the event loop, so the tag is read again and again below until
    // both places have turned to null.
    run(QStringLiteral("held.deleteLater(); held = null;"));
    QTRY_COMPARE(text(QStringLiteral("var t = jv8Plugin.tag; (t.one === null) + ' ' + (t.list[0] === null)")),
                 QStringLiteral("true true"));
}

VORN_POST_TEST_MAIN(tst_PluginJv8)
#include "tst_pluginjv8.moc"
