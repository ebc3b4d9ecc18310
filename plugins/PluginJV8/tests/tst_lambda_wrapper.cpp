/*
 * Checks the native callables and the call-site queries against a bare QJSEngine, with no post or
 * plug-in around them. The tables give script text and expected text; the test functions build an
 * engine, expose a Lambda_Wrapper or its slots to it, evaluate the script and compare. Every row
 * gets an engine of its own, so nothing set by one row is seen by the next.
 */
#include <QtTest>

#include <QJSEngine>

#include "lambda_wrapper.h"

// Native callables and call-site queries as code of a QML/JS engine calls
// them: the callables set answer, the unset ones give an error value
// without throwing; frames are read from the engine's stack.
class tst_Lambda_Wrapper : public QObject
{
    Q_OBJECT
private slots:
    void unsetCallablesAnswerWithAnError_data();
    void unsetCallablesAnswerWithAnError();
    void setCallableIsCalled();
    void callSites_data();
    void callSites();
    void withoutAnEngine();
};

void tst_Lambda_Wrapper::unsetCallablesAnswerWithAnError_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("message");
    QTest::newRow("call0") << "w.call0()" << "не определен обратный вызов callBack0 для call0";
    QTest::newRow("call1") << "w.call1(1)" << "не определен обратный вызов callBack1 для call1";
    QTest::newRow("call3") << "w.call3(1, 2, 3)" << "не определен обратный вызов callBack3 для call3";
}

void tst_Lambda_Wrapper::unsetCallablesAnswerWithAnError()
{
    QJSEngine engine;
    engine.globalObject().setProperty(QStringLiteral("w"), engine.newQObject(new Lambda_Wrapper(&engine)));
    QFETCH(QString, call);
    // The script itself asks whether it got an Error and returns the bare message. A thrown error
    // would stop it before that, and the result would not match the bare message.
    const QJSValue result = engine.evaluate(QStringLiteral("var r = %1; r instanceof Error ? r.message : 'no error'").arg(call));
    QTEST(result.toString(), "message");
}

void tst_Lambda_Wrapper::setCallableIsCalled()
{
    QJSEngine engine;
    auto* wrapper = new Lambda_Wrapper(&engine);
    wrapper->callBack2 = [](QJSValue a, QJSValue b) { return QJSValue(a.toInt() * 10 + b.toInt()); };
    // The slot is taken off its object and called as a plain function, the way the console gets
    // its queries. The arguments must arrive in order: 4 * 10 + 2 is 42, swapped they would give
    // 24.
    engine.globalObject().setProperty(QStringLiteral("f"), engine.newQObject(wrapper).property(QStringLiteral("call2")));
    QCOMPARE(engine.evaluate(QStringLiteral("f(4, 2)")).toInt(), 42);
}

void tst_Lambda_Wrapper::callSites_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expected");
    QTest::newRow("a file in a folder") << "/srv/app/main.js" << "console.file_line()" << "main.js:2";
    QTest::newRow("its name") << "/srv/app/main.js" << "console.file()" << "main.js";
    QTest::newRow("its line") << "/srv/app/main.js" << "console.line()" << "2";
    QTest::newRow("the caller's frame") << "/srv/app/main.js" << "console.file_line(1)" << "main.js:4";
    QTest::newRow("the probe") << "/srv/app/main.js" << "console.file_line(-1)" << "main.js:2";
    // The engine's frame reads "inner@file:line.js:2": neither the function
    // nor the scheme belongs to the answer.
    QTest::newRow("a file by a relative name") << "line.js" << "console.file_line()" << "line.js:2";
    QTest::newRow("its name, relative") << "line.js" << "console.file()" << "line.js";
    QTest::newRow("its line, relative") << "line.js" << "console.line()" << "2";
    QTest::newRow("the caller's frame, relative") << "line.js" << "console.file_line(1)" << "line.js:4";
    // The name holds an @ of its own, so cutting a frame at the first @ behind the function name
    // would not be enough.
    QTest::newRow("a name with the post's @") << "stuff@post/w.js" << "console.file_line()" << "w.js:2";
    // The two answers run together: "<unknown>:-1" from file_line and "-1" from line.
    QTest::newRow("beyond the stack") << "/srv/app/main.js" << "console.file_line(99) + console.line(99)"
                                      << "<unknown>:-1-1";
}

void tst_Lambda_Wrapper::callSites()
{
    QJSEngine engine;
    // The extension creates the console object; it has to be there before the property is read
    // below, as the queries are added to it.
    engine.installExtensions(QJSEngine::ConsoleExtension);
    const QJSValue wrapped = engine.newQObject(new Lambda_Wrapper(&engine));
    QJSValue console = engine.globalObject().property(QStringLiteral("console"));
    for (const QString& query : {QStringLiteral("line"), QStringLiteral("file"), QStringLiteral("file_line")})
        console.setProperty(query, wrapped.property(query));
    QFETCH(QString, query);
    QFETCH(QString, fileName);
    const QString code = QStringLiteral("function inner() {\n"
                                        "    return String(%1);\n"
                                        "}\n"
                                        "inner();\n")
                             .arg(query);
    QTEST(engine.evaluate(code, fileName, 1).toString(), "expected");
}

void tst_Lambda_Wrapper::withoutAnEngine()
{
    Lambda_Wrapper wrapper(nullptr);
    // An error value needs an engine to be made in, so without one the unset callable gives
    // undefined instead.
    QVERIFY(wrapper.call0().isUndefined());
    QVERIFY(wrapper.file_line().isUndefined());
}

QTEST_GUILESS_MAIN(tst_Lambda_Wrapper)
#include "tst_lambda_wrapper.moc"
