#include <QtTest>

#include "posthost.h"
#include "vornhostwrapper.h"
#include "vornlog.h"
#include "vornpostmenufunctions.h"
#include "vornscriptwrappers.h"

// A host class of the shape the host's script constructors build.
class VornTestQueue : public QObject
{
    Q_OBJECT
public:
    // The post becomes the QObject parent; server and engine are only stored, so that
    // hostConstructorNamesItsObject() can compare them with the host's own.
    VornTestQueue(QObject* server, QObject* post, QScriptEngine* engine)
        : QObject(post)
        , server(server)
        , engine(engine)
    {
    }
    QObject* server;
    QScriptEngine* engine;
    QScriptValue self;

public slots:
    // Receives the object's own script value, which the test expects to be the very value that new
    // returned.
    void setScriptValueThis(QScriptValue value) { self = value; }
};

// A server stand-in of the desktop edition, for the menu natives.
class DesktopServer : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool gui READ gui CONSTANT)
public:
    // As a Qt property, gui is visible on the script object that menuInTheDesktopEdition()
    // installs as server.
    bool gui() const { return true; }
};

// The scriptEngine, server and post globals, their native functions and the
// host's script constructors.
class tst_VornScriptWrappers : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void wrappersPrintTheirKind_data();
    void wrappersPrintTheirKind();
    void globalsCannotBeReplaced();
    void nativeLengths_data();
    void nativeLengths();
    void pathFunctions_data();
    void pathFunctions();
    void renameTakesTwoPaths();
    void qtEnum();
    void stackLines();
    void positionNamesThePost();
    void stringifyMatchesJson();
    void menuInTheServiceEdition();
    void menuInTheDesktopEdition_data();
    void menuInTheDesktopEdition();
    void consoleWritesToThePostLog();
    void typeText_data();
    void typeText();
    void qtimerConstructor_data();
    void qtimerConstructor();
    void qtimerWithParentIsNotRegistered();
    void hostConstructorNamesItsObject_data();
    void hostConstructorNamesItsObject();
    void constructorsAreFixed();

private:
    // Evaluates without a file name. Tests that check positions call evaluate() themselves and
    // pass one.
    QScriptValue run(const QString& code) { return m_post->scriptEngine()->evaluate(code); }

    PostHost m_host;
    VornPost* m_post = nullptr;
};

void tst_VornScriptWrappers::init()
{
    setLogThreshold(2);
    QVERIFY(m_host.startServer());
    // The post's description names init.js as its init handler, so the file has to exist before
    // m_post->init() runs.
    PostHost::writeFile(QStringLiteral("stuff/main/init.js"), "var started = true;\n");
    m_post = m_host.makePost("<post objectName='main' defDirs='stuff@main'><handlers init='init.js'/></post>");
    m_post->init();
    // Marked last, after start-up, for the text that consoleWritesToThePostLog() reads with
    // logSince().
    m_host.markLog();
}

void tst_VornScriptWrappers::cleanup()
{
    m_host.stop();
}

void tst_VornScriptWrappers::wrappersPrintTheirKind_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("text");
    QTest::newRow("post") << "String(post)" << "Post('main')";
    QTest::newRow("scriptEngine") << "String(scriptEngine)" << "ScriptEngine";
    QTest::newRow("server") << "String(server)" << "Server";
    QTest::newRow("console") << "String(console)" << "Console";
    QTest::newRow("engine object name") << "scriptEngine.objectName" << "scriptEngine";
    QTest::newRow("post keeps its name in mapName") << "post.mapName" << "Post('main')";
}

void tst_VornScriptWrappers::wrappersPrintTheirKind()
{
    QFETCH(QString, expression);
    QFETCH(QString, text);
    QCOMPARE(run(expression).toString(), text);
}

void tst_VornScriptWrappers::globalsCannotBeReplaced()
{
    // Outside strict mode, writing to or deleting a fixed property fails silently, so the script
    // runs to its end and only the checks below show whether the globals survived.
    run(QStringLiteral("post = 1; server = 2; scriptEngine = 3; globalThis = 4;"
                       "delete post; delete server; delete scriptEngine; delete globalThis;"));
    QCOMPARE(run(QStringLiteral("String(post) + String(server) + String(scriptEngine)")).toString(),
             QStringLiteral("Post('main')ServerScriptEngine"));
    // A variable declared with var shows up as a property of globalThis, so globalThis is the real
    // global object and has itself outlived the assignment and delete above.
    QVERIFY(run(QStringLiteral("var declared = 1; globalThis.declared === 1 && globalThis.JSON === JSON")).toBool());
}

// The lengths are declared values, not limits on a call: exists reports 10 but is called with two
// paths in pathFunctions(), and renameFile reports 2 but accepts a third argument.
void tst_VornScriptWrappers::nativeLengths_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<int>("length");
    QTest::newRow("exists") << "server.exists" << 10;
    QTest::newRow("renameFile") << "server.renameFile" << 2;
    QTest::newRow("qtEnum") << "server.qtEnum" << 1;
    QTest::newRow("singleShot") << "server.singleShot" << 3;
    QTest::newRow("dialogCritical") << "server.dialogCritical" << 2;
    QTest::newRow("trayMessage") << "server.trayMessage" << 3;
    QTest::newRow("createLnk") << "server.createLnk" << 6;
    QTest::newRow("menu_add") << "post.menu_add" << 3;
    QTest::newRow("menu_clear") << "post.menu_clear" << 1;
    QTest::newRow("post stack") << "post.stack" << 0;
    QTest::newRow("threadId") << "scriptEngine.threadId" << 0;
}

void tst_VornScriptWrappers::nativeLengths()
{
    QFETCH(QString, function);
    QFETCH(int, length);
    QCOMPARE(run(function + QStringLiteral(".length")).toInt32(), length);
    // section() takes what follows the first dot, so "server.exists" gives "exists": each function
    // must carry the name of its property.
    QCOMPARE(run(function + QStringLiteral(".name")).toString(), function.section(QLatin1Char('.'), 1));
}

void tst_VornScriptWrappers::pathFunctions_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("result");
    QTest::newRow("all exist") << "server.exists(EXISTING, EXISTING)" << "true";
    QTest::newRow("one missing") << "server.exists(EXISTING, MISSING)" << "false";
    // The number 5 would be a type error, but the missing first path already decides the answer
    // and the second argument is never examined.
    QTest::newRow("missing first stops the walk") << "server.exists(MISSING, 5)" << "false";
    QTest::newRow("a directory is no file") << "server.isFile(DIR)" << "false";
    QTest::newRow("a directory") << "server.isDir(DIR)" << "true";
    QTest::newRow("number argument") << "server.mkpath(5)" << "TypeError: mkpath: аргумент 1 не является строкой";
    QTest::newRow("no arguments") << "server.remFile()" << "TypeError: remFile: нет аргументов";
    // The message speaks of no arguments although one was given: copyFile and renameFile use it
    // whenever fewer than two arrive.
    QTest::newRow("copy needs two") << "server.copyFile(EXISTING)" << "TypeError: copyFile: нет аргументов";
    QTest::newRow("rename needs two") << "server.renameFile(EXISTING)" << "TypeError: rename: нет аргументов";
    // The third argument has no use, yet its type is checked. renameTakesTwoPaths() passes a
    // string there and the rename succeeds.
    QTest::newRow("rename checks every argument") << "server.renameFile(EXISTING, MISSING, 3)"
                                                  << "TypeError: rename: аргумент 3 не является строкой";
    QTest::newRow("link not supported") << "server.createLnk('a', 'b')" << "false";
}

void tst_VornScriptWrappers::pathFunctions()
{
    QFETCH(QString, call);
    QFETCH(QString, result);
    PostHost::writeFile(QStringLiteral("stuff/main/here.txt"), "x");
    QString code = call;
    // The rows hold placeholders because the paths are known only at run time; each is replaced by
    // a quoted script string. MISSING names a file that is never written.
    code.replace(QStringLiteral("EXISTING"), QStringLiteral("'%1'").arg(PostHost::path(QStringLiteral("stuff/main/here.txt"))))
        .replace(QStringLiteral("MISSING"), QStringLiteral("'%1'").arg(PostHost::path(QStringLiteral("stuff/main/none.txt"))))
        .replace(QStringLiteral("DIR"), QStringLiteral("'%1'").arg(PostHost::path(QStringLiteral("stuff/main"))));
    // The value of a try statement is that of the last expression run, so one string carries
    // either the result or the error.
    QCOMPARE(run(QStringLiteral("try { String(%1) } catch (e) { e.name + ': ' + e.message }").arg(code)).toString(), result);
}

void tst_VornScriptWrappers::renameTakesTwoPaths()
{
    PostHost::writeFile(QStringLiteral("stuff/main/old.txt"), "x");
    const QString from = PostHost::path(QStringLiteral("stuff/main/old.txt"));
    const QString to = PostHost::path(QStringLiteral("stuff/main/new.txt"));
    QVERIFY(run(QStringLiteral("server.renameFile('%1', '%2', 'ignored')").arg(from, to)).toBool());
    QVERIFY(QFileInfo::exists(to));
    QVERIFY(!QFileInfo::exists(from));
}

void tst_VornScriptWrappers::qtEnum()
{
    QCOMPARE(run(QStringLiteral("server.qtEnum('AlignmentFlag').AlignLeft")).toInt32(), 1);
    QCOMPARE(run(QStringLiteral("try { server.qtEnum(3) } catch (e) { e.message }")).toString(),
             QStringLiteral("qtEnum(enum): аргумент enum не является строкой"));
}

void tst_VornScriptWrappers::stackLines()
{
    // Index 0 is the innermost frame. A negative index or one beyond the stack gives an empty text
    // instead of an error. Without an index scriptEngine.stack() returns all frames, here two:
    // inner() and the global code that calls it.
    const QString code = QStringLiteral("function inner() { return [post.stack(0), post.stack(-1), post.stack(1000), "
                                        "scriptEngine.stack().length]; }\ninner();");
    const QVariantList result = m_post->scriptEngine()->evaluate(code, QStringLiteral("stack.js")).toVariant().toList();
    QVERIFY2(result.value(0).toString().startsWith(QStringLiteral("inner() at stack.js:1")), qPrintable(result.value(0).toString()));
    QCOMPARE(result.value(1).toString(), QString());
    QCOMPARE(result.value(2).toString(), QString());
    QCOMPARE(result.value(3).toInt(), 2);
}

void tst_VornScriptWrappers::positionNamesThePost()
{
    const QString text = m_post->scriptEngine()->evaluate(QStringLiteral("\nfunction where() { return post.position(); }\nwhere();"),
                                                          QStringLiteral("pos.js")).toString();
    QCOMPARE(text, QStringLiteral("pos.js:2 where() main: "));
}

void tst_VornScriptWrappers::stringifyMatchesJson()
{
    QVERIFY(run(QStringLiteral("var v = {a: [1, 'x'], b: {c: null}};"
                               "post.stringify(v, null, 2) === JSON.stringify(v, null, 2)")).toBool());
    QCOMPARE(run(QStringLiteral("post.stringify([1,2])")).toString(), QStringLiteral("[1,2]"));
}

void tst_VornScriptWrappers::menuInTheServiceEdition()
{
    // The icon a.png is never written here, and still nothing is thrown: without a desktop the
    // call only logs and returns post, before its arguments matter. The same lack of an icon is a
    // TypeError in the desktop rows.
    QVERIFY(run(QStringLiteral("post.menu_add('a.png', 'text', function() {}) === post")).toBool());
    QVERIFY(m_host.logHas(QStringLiteral("функция menu_add() доступна только в VornGui")));
}

void tst_VornScriptWrappers::menuInTheDesktopEdition_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("outcome");
    // A missing index reaches the signal as -1.
    QTest::newRow("clear without index") << "post.menu_clear()" << "clear -1";
    QTest::newRow("separator at 2") << "post.menu_sep(2)" << "sep 2";
    // Arguments are recognised by type, so the function may come first. Among the strings order
    // still counts: the icon path precedes the text.
    QTest::newRow("add in any order") << "post.menu_add(function() {}, ICON, 'Open', 7)" << "add Open";
    QTest::newRow("missing icon") << "post.menu_add('none.png', 'Open', function() {})"
                                  << "TypeError: вызов функции: menu_add(icoFile, text, func); аргумент icoFile: не найден";
    QTest::newRow("empty text") << "post.menu_add(ICON, '', function() {})"
                                << "TypeError: вызов функции: menu_add(icoFile, text, func); аргумент text: не может быть пустым";
    QTest::newRow("no function") << "post.menu_add(ICON, 'Open')"
                                 << "TypeError: вызов функции: menu_add(icoFile, text, func); аргумент func: не является функцией";
}

// An engine of a post whose server is the desktop edition.
void tst_VornScriptWrappers::menuInTheDesktopEdition()
{
    QFETCH(QString, call);
    QFETCH(QString, outcome);
    PostHost::writeFile(QStringLiteral("stuff/main/icon.png"), "png");
    DesktopServer desktop;
    QScriptEngine engine(m_post);
    engine.globalObject().setProperty(QStringLiteral("server"), engine.newQObject(&desktop));
    QScriptValue post = VornScriptWrappers::installPostObject(&engine, m_post);
    VornPostMenuFunctions::install(&engine, post);
    // The lambdas below write into this local variable by reference, so they must not outlive the
    // function.
    QString seen;
    connect(m_post, &VornPost::sig_menu_clear, this, [&seen](QObject*, int i) { seen = QStringLiteral("clear %1").arg(i); });
    connect(m_post, &VornPost::sig_menu_sep, this, [&seen](QObject*, int i) { seen = QStringLiteral("sep %1").arg(i); });
    connect(m_post, &VornPost::sig_menu_add, this,
            [&seen](QObject*, QString, QString text, QScriptValue) { seen = QStringLiteral("add ") + text; });
    const QString code = QString(call).replace(QStringLiteral("ICON"),
                                               QStringLiteral("'%1'").arg(PostHost::path(QStringLiteral("stuff/main/icon.png"))));
    // Menu functions return post for chaining, so a successful call makes the comparison a boolean
    // and the signal text in seen is checked. An error gives a string, which is compared directly.
    const QScriptValue result = engine.evaluate(QStringLiteral("try { %1 === post } catch (e) { e.name + ': ' + e.message }").arg(code));
    QCOMPARE(result.isBool() ? seen : result.toString(), outcome);
    // Cuts the lambdas off while seen still exists; the post lives on until cleanup().
    m_post->disconnect(this);
}

void tst_VornScriptWrappers::consoleWritesToThePostLog()
{
    m_post->scriptEngine()->evaluate(QStringLiteral("\nconsole.log('text', 5, {a: 1});"),
                                     QStringLiteral("c.js"));
    const QString log = m_host.logSince();
    QVERIFY2(log.contains(QStringLiteral("main: console.log()\nQString: text\ndouble: 5\nQVariantMap: {\n  \"a\": 1\n}")),
             qPrintable(log));
    QVERIFY(log.contains(QStringLiteral(" +0 c.js:2")));
}

void tst_VornScriptWrappers::typeText_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QString>("type");
    QTest::newRow("function") << "(function() {})" << "function";
    // A host wrapper gives the same text as String(post). Plain values show the name of the Qt
    // type they convert to, so the number 5 is a double.
    QTest::newRow("host wrapper") << "post" << "Post('main')";
    QTest::newRow("number") << "5" << "double";
    QTest::newRow("text") << "'x'" << "QString";
    QTest::newRow("object") << "({a: 1})" << "QVariantMap";
    QTest::newRow("array") << "[1]" << "QVariantList";
    QTest::newRow("undefined") << "undefined" << "undefined";
    QTest::newRow("named QObject") << "new QTimer('t1')" << "QTimer(objectName='t1')";
}

void tst_VornScriptWrappers::typeText()
{
    QFETCH(QString, expression);
    QFETCH(QString, type);
    QCOMPARE(run(QStringLiteral("post.type(%1)").arg(expression)).toString(), type);
}

void tst_VornScriptWrappers::qtimerConstructor_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("namePattern");
    // A timer keeps its name unchanged, spaces included, whereas host constructors clean theirs:
    // compare 'my queue-1' below.
    QTest::newRow("name kept as given") << "new QTimer('my timer')" << "^my timer$";
    QTest::newRow("generated by insertObject") << "new QTimer()" << "^qtimer_[0-9A-F]{6}$";
    QTest::newRow("without new") << "QTimer('plain')" << "^plain$";
}

void tst_VornScriptWrappers::qtimerConstructor()
{
    QFETCH(QString, call);
    QFETCH(QString, namePattern);
    QObject* timer = run(call).toQObject();
    QVERIFY(qobject_cast<QTimer*>(timer));
    QVERIFY2(QRegularExpression(namePattern).match(timer->objectName()).hasMatch(), qPrintable(timer->objectName()));
    QCOMPARE(timer->parent(), m_post);
    // Without an explicit parent the timer belongs to the post and can be found there by name.
    QVERIFY(m_post->isExistObject(timer->objectName()));
}

void tst_VornScriptWrappers::qtimerWithParentIsNotRegistered()
{
    // This object stays owned by C++, since newQObject() does not take ownership by default. The
    // timer becomes its child and is deleted with it at the end of the test.
    QObject host;
    m_post->scriptEngine()->globalObject().setProperty(QStringLiteral("host"), m_post->scriptEngine()->newQObject(&host));
    QObject* timer = run(QStringLiteral("new QTimer(host)")).toQObject();
    QCOMPARE(timer->parent(), &host);
    // The generated name starts with a capital Q here, unlike the qtimer_ names of timers that are
    // registered with the post.
    QVERIFY(QRegularExpression(QStringLiteral("^QTimer_[0-9A-F]{6}$")).match(timer->objectName()).hasMatch());
    QVERIFY(!m_post->isExistObject(timer->objectName()));
}

void tst_VornScriptWrappers::hostConstructorNamesItsObject_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("namePattern");
    // The class is VornTestQueue, but scripts see TestQueue, and generated names use that shorter
    // form with six hexadecimal digits.
    QTest::newRow("no arguments") << "" << "^TestQueue_[0-9A-F]{6}$";
    // Spaces, dashes and dots each become an underscore, so 'my queue-1' turns into my_queue_1.
    QTest::newRow("cleaned name") << "'my queue-1'" << "^my_queue_1$";
    QTest::newRow("dots") << "'a.b.c'" << "^a_b_c$";
    // Every string argument replaces the name taken so far, so 'second' wins over 'first', and
    // 9600 has no influence on it.
    QTest::newRow("last string wins, numbers ignored") << "'first', 9600, 'second'" << "^second$";
}

void tst_VornScriptWrappers::hostConstructorNamesItsObject()
{
    QFETCH(QString, arguments);
    QFETCH(QString, namePattern);
    // Registration is repeated for each row because init() has created a new post with a new
    // engine.
    VornHostWrapper<VornTestQueue>::registerWrapper(m_post->scriptEngine());
    const QScriptValue wrapper = run(QStringLiteral("new TestQueue(%1)").arg(arguments));
    auto* queue = qobject_cast<VornTestQueue*>(wrapper.toQObject());
    QVERIFY(queue);
    QVERIFY2(QRegularExpression(namePattern).match(queue->objectName()).hasMatch(), qPrintable(queue->objectName()));
    QCOMPARE(queue->server, static_cast<QObject*>(m_host.server.data()));
    QCOMPARE(queue->engine, m_post->scriptEngine());
    // Strict equality of objects means identity: the queue was handed the same script object that
    // the caller received, not a second wrapper around it.
    QVERIFY(queue->self.strictlyEquals(wrapper));
    QVERIFY(m_post->isExistObject(queue->objectName()));
}

void tst_VornScriptWrappers::constructorsAreFixed()
{
    VornHostWrapper<VornTestQueue>::registerWrapper(m_post->scriptEngine());
    // Both statements fail silently, so the names read below must still come from the original
    // constructors.
    run(QStringLiteral("QTimer = 1; delete TestQueue;"));
    QCOMPARE(run(QStringLiteral("QTimer.name + ' ' + TestQueue.name + ' ' + TestQueue.length")).toString(),
             QStringLiteral("QTimer TestQueue 1"));
    // Object.keys() lists only enumerable properties, so -1 means that a script looping over its
    // globals does not meet QTimer.
    QCOMPARE(run(QStringLiteral("Object.keys(this).indexOf('QTimer')")).toInt32(), -1);
}

VORN_POST_TEST_MAIN(tst_VornScriptWrappers)
#include "tst_vornscriptwrappers.moc"
