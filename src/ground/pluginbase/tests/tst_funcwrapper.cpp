/*
 * Checks FuncWrapper mostly by running small scripts against a fresh QScriptEngine and comparing
 * their results as text. Native helpers stand behind the installed functions: countArgs answers
 * whether it was read or written, and recordSite stores the position it was called from in globals
 * that the test reads after the script ends. File and folder cases work in temporary directories,
 * and rows from the _data slots feed the test slots of the same name.
 */
#include <QtTest>
#include <QScriptEngine>
#include <QTemporaryDir>

#include "funcwrapper.h"

namespace {

// Answers "read" without arguments and "write" plus the first argument otherwise, so a test sees
// which role of a shared function was used.
QScriptValue countArgs(QScriptContext* context, QScriptEngine*)
{
    return context->argumentCount() == 0 ? QScriptValue(QStringLiteral("read"))
                                         : QScriptValue(QStringLiteral("write %1").arg(context->argument(0).toString()));
}

QStringList g_site;
// Starts at -2, which infoDebugJs doesn't use for an unknown line, so a recorder that never ran
// can be told from one that found nothing.
int g_line = -2;
QString g_callee;

QScriptValue recordSite(QScriptContext* context, QScriptEngine* engine)
{
    // Has to run inside the native call: the contexts it walks are gone once the script returns.
    g_site = FuncWrapper::infoDebugJs(context, engine, g_line);
    g_callee = FuncWrapper::getCallee(context, engine);
    return QScriptValue();
}

QString evalText(QScriptEngine& engine, const QString& code)
{
    return engine.evaluate(code).toString();
}

} // namespace

class tst_FuncWrapper : public QObject
{
    Q_OBJECT
private slots:
    void createFuncNameAndLength();
    void createFuncHiddenStaysCallable();
    void createFuncsGetterOnly();
    void createFuncsPair();
    void createFuncAndProp();
    void removeFile_data();
    void removeFile();
    void infoDebugJsAtCallSite_data();
    void infoDebugJsAtCallSite();
    void infoDebugJsFromException();
    void infoDebugJsWithoutContext();
    void getJsDir();
    void throwScriptWithoutContext();
};

void tst_FuncWrapper::createFuncNameAndLength()
{
    QScriptEngine engine;
    QScriptValue target = engine.newObject();
    engine.globalObject().setProperty(QStringLiteral("t"), target);
    FuncWrapper::createFunc(&engine, target, "neg", countArgs, -1);
    FuncWrapper::createFunc(&engine, target, "two", countArgs, 2);
    // Length -1 leaves the 0 from the function's creation, while 2 replaces it.
    QCOMPARE(evalText(engine, QStringLiteral("t.neg.length + ' ' + t.neg.name + ' ' + t.two.length")),
             QStringLiteral("0 neg 2"));
    // Outside strict mode a write to a read-only property and a delete of an undeletable one fail
    // silently, so the script runs on and still finds the function.
    QCOMPARE(evalText(engine, QStringLiteral("t.two = 5; delete t.two; typeof t.two")), QStringLiteral("function"));
    QCOMPARE(evalText(engine, QStringLiteral("t.two.name = 'x'; t.two.name")), QStringLiteral("two"));
}

void tst_FuncWrapper::createFuncHiddenStaysCallable()
{
    QScriptEngine engine;
    QScriptValue target = engine.newObject();
    engine.globalObject().setProperty(QStringLiteral("t"), target);
    FuncWrapper::createFunc(&engine, target, "shown", countArgs, 0, false);
    FuncWrapper::createFunc(&engine, target, "hidden", countArgs, 0, true);
    // for-in skips the hidden function, yet the next line calls it by name as usual.
    QCOMPARE(evalText(engine, QStringLiteral("var k=[]; for (var p in t) k.push(p); k.join()")), QStringLiteral("shown"));
    QCOMPARE(evalText(engine, QStringLiteral("t.hidden()")), QStringLiteral("read"));
    QCOMPARE(evalText(engine, QStringLiteral("delete t.hidden; t.hidden = 1; typeof t.hidden")), QStringLiteral("function"));
}

void tst_FuncWrapper::createFuncsGetterOnly()
{
    QScriptEngine engine;
    QScriptValue target = engine.newObject();
    engine.globalObject().setProperty(QStringLiteral("t"), target);
    FuncWrapper::createFuncs(&engine, target, QStringLiteral("width"), countArgs, true);
    // With getterOnly no setWidth exists, and the name stays the getter's.
    QCOMPARE(evalText(engine, QStringLiteral("typeof t.getWidth + ' ' + typeof t.setWidth + ' ' + t.getWidth.name")),
             QStringLiteral("function undefined getWidth"));
}

void tst_FuncWrapper::createFuncsPair()
{
    QScriptEngine engine;
    QScriptValue target = engine.newObject();
    engine.globalObject().setProperty(QStringLiteral("t"), target);
    FuncWrapper::createFuncs(&engine, target, QStringLiteral("devicePixelRatio"), countArgs, false);
    // Both properties are one function object, so they compare identical and share the name
    // written last, the setter's.
    QCOMPARE(evalText(engine, QStringLiteral("(t.getDevicePixelRatio === t.setDevicePixelRatio) + ' ' + t.getDevicePixelRatio.name")),
             QStringLiteral("true setDevicePixelRatio"));
    QCOMPARE(evalText(engine, QStringLiteral("t.setDevicePixelRatio(2)")), QStringLiteral("write 2"));
}

void tst_FuncWrapper::createFuncAndProp()
{
    QScriptEngine engine;
    QScriptValue target = engine.newObject();
    engine.globalObject().setProperty(QStringLiteral("t"), target);
    FuncWrapper::createFuncAndProp(&engine, target, QStringLiteral("x"), countArgs);
    // The accessor x is hidden from for-in; setX is an ordinary constant and is listed.
    QCOMPARE(evalText(engine, QStringLiteral("var k=[]; for (var p in t) k.push(p); k.join()")), QStringLiteral("setX"));
    // Reading x calls the function without arguments, which countArgs reports as a read.
    QCOMPARE(evalText(engine, QStringLiteral("t.x")), QStringLiteral("read"));
    QCOMPARE(evalText(engine, QStringLiteral("t.setX(3)")), QStringLiteral("write 3"));
    QCOMPARE(evalText(engine, QStringLiteral("t.setX.name")), QStringLiteral("setX"));
}

void tst_FuncWrapper::removeFile_data()
{
    // The rows give the script to run, the result it should return, and whether the file should be
    // gone from the disk afterwards.
    QTest::addColumn<QString>("call");
    QTest::addColumn<bool>("removed");
    QTest::addColumn<bool>("fileGone");
    QTest::newRow("path argument") << "remove(PATH)" << true << true;
    QTest::newRow("missing file") << "remove(PATH + '.none')" << false << false;
    QTest::newRow("number") << "remove(5)" << false << false;
    // An undefined property doesn't stop the search, so filePath is used.
    QTest::newRow("filePath when absolute undefined")
        << "var o = {absoluteFilePath: undefined, filePath: PATH, remove: remove}; o.remove()" << true << true;
    QTest::newRow("getter function") << "var o = {fileName: function() { return PATH; }, remove: remove}; o.remove()"
                                     << true << true;
    // 7 is defined and so ends the search, although it is no path; the file stays.
    QTest::newRow("first property wins") << "var o = {absoluteFilePath: 7, filePath: PATH, remove: remove}; o.remove()"
                                         << false << false;
    QTest::newRow("no property") << "var o = {remove: remove}; o.remove()" << false << false;
}

void tst_FuncWrapper::removeFile()
{
    QFETCH(QString, call);
    QFETCH(bool, removed);
    QFETCH(bool, fileGone);
    // Each row gets its own folder, which is deleted with its contents at the end, so a file left
    // by one row can't affect the next.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("victim.txt"));
    QFile file(path);
    // Opening for writing creates the empty file that the script is to delete.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    QScriptEngine engine;
    QScriptValue global = engine.globalObject();
    FuncWrapper::createFunc(&engine, global, "remove", FuncWrapper::remove, 1);
    // Passed as a global variable, the path needs no quoting inside the script texts.
    global.setProperty(QStringLiteral("PATH"), path);
    QCOMPARE(engine.evaluate(call).toBool(), removed);
    QCOMPARE(!QFile::exists(path), fileGone);
}

void tst_FuncWrapper::infoDebugJsAtCallSite_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expectedFile");
    // The folder is cut from an ordinary path, but what follows an @ is kept with its folder.
    QTest::newRow("path") << "lib/cmd.js" << "cmd.js";
    QTest::newRow("special name") << "stat@js/tool.js" << "js/tool.js";
}

void tst_FuncWrapper::infoDebugJsAtCallSite()
{
    QFETCH(QString, fileName);
    QFETCH(QString, expectedFile);
    QScriptEngine engine;
    QScriptValue global = engine.globalObject();
    FuncWrapper::createFunc(&engine, global, "site", recordSite, 0);
    const QString code = QStringLiteral("function answer() {\n\n\n\n\n\n  site();\n}\nanswer();\n");
    engine.evaluate(code, fileName);
    // recordSite is native and has no line of its own, so this also checks the walk to the calling
    // script frame.
    QCOMPARE(g_site, (QStringList{expectedFile, QStringLiteral("answer")}));
    QCOMPARE(g_line, 7);
    QCOMPARE(g_callee, QStringLiteral("%1:7 answer()").arg(expectedFile));
}

void tst_FuncWrapper::infoDebugJsFromException()
{
    QScriptEngine engine;
    engine.evaluate(QStringLiteral("function answer(a) {\n throw new Error('x');\n}\nanswer(1);"),
                    QStringLiteral("/opt/x/posts/cmd.js"), 41);
    QVERIFY(engine.hasUncaughtException());
    int line = 0;
    // The script has already ended here, so function and line can come only from the exception's
    // backtrace.
    const QStringList site = FuncWrapper::infoDebugJs(engine.currentContext(), &engine, line);
    QCOMPARE(site, (QStringList{QStringLiteral("cmd.js"), QStringLiteral("answer")}));
    QCOMPARE(line, 42);
    // infoDebugJs consumes the exception it reports.
    QVERIFY(!engine.hasUncaughtException());
}

void tst_FuncWrapper::infoDebugJsWithoutContext()
{
    // Starts at 0 to show that the early return sets the line to -1 as well.
    int line = 0;
    QCOMPARE(FuncWrapper::infoDebugJs(nullptr, nullptr, line),
             (QStringList{QStringLiteral("undefFile"), QStringLiteral("undefFunc")}));
    QCOMPARE(line, -1);
    QVERIFY(FuncWrapper::getCallee(nullptr, nullptr).isEmpty());
}

// Answers getPostDir as a post does.
class PostDirOwner : public QObject
{
    Q_OBJECT
public:
    QDir dir;
    Q_INVOKABLE QDir getPostDir() const { return dir; }
};

void tst_FuncWrapper::getJsDir()
{
    QTemporaryDir root;
    PostDirOwner post;
    post.dir = QDir(root.path());
    // As the engine's parent, post is the object getJsDir asks for getPostDir.
    QScriptEngine engine(&post);
    QString dir;
    // No global scriptEngine exists yet, so the folder comes from the parent.
    QVERIFY(FuncWrapper::getJsDir(&engine, dir));
    QCOMPARE(dir, QDir(root.path()).absolutePath() + QLatin1Char('/'));

    QObject holder;
    // getJsDir accepts scriptEngine only as a QObject wrapper; a plain script object would be
    // passed over.
    QScriptValue scriptEngine = engine.newQObject(&holder);
    engine.globalObject().setProperty(QStringLiteral("scriptEngine"), scriptEngine);
    QScriptValue file = engine.newObject();
    scriptEngine.setProperty(QStringLiteral("file"), file);
    file.setProperty(QStringLiteral("dir"), root.path() + QStringLiteral("/gone"));
    QVERIFY2(!FuncWrapper::getJsDir(&engine, dir), "a deleted script folder does not fall back to the post");
    // dir still held the post's folder from the first call, so this shows that a failure empties
    // it.
    QVERIFY(dir.isEmpty());

    // The same file object now names a folder that exists, and it takes precedence over the
    // post's.
    QDir(root.path()).mkdir(QStringLiteral("js"));
    file.setProperty(QStringLiteral("dir"), root.path() + QStringLiteral("/js"));
    QVERIFY(FuncWrapper::getJsDir(&engine, dir));
    QVERIFY(dir.endsWith(QStringLiteral("/js/")));
}

void tst_FuncWrapper::throwScriptWithoutContext()
{
    const QScriptValue result = FuncWrapper::throwScript(nullptr, QStringLiteral("x"), QScriptContext::TypeError);
    // The type is checked as well, because an invalid or undefined value would also convert to
    // false.
    QVERIFY(result.isBool() && !result.toBool());
}

// No test needs a window, so a main without a GUI application is enough. The moc include below is
// needed because the Q_OBJECT classes are defined in this source file.
QTEST_GUILESS_MAIN(tst_FuncWrapper)
#include "tst_funcwrapper.moc"
