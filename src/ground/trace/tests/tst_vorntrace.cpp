/*
 * Checks the trace line from its parts up: first the file and function name helpers on tables of
 * inputs, then whole lines as vornTraceStream() writes them. The line tests hold a TraceCapture
 * for their duration and read the text from its static list of lines.
 */
#include <QtTest>

#include "hoststandins.h"
#include "vorntrace.h"

class tst_VornTrace : public QObject
{
    Q_OBJECT
private slots:
    void baseName_data();
    void baseName();
    void functionName_data();
    void functionName();
    void markedLineFormat();
    void plainLineKeepsQualifiedName();
};

void tst_VornTrace::baseName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("slashes") << "/src/plugins/base/plugin_base.cpp" << "plugin_base.cpp";
    QTest::newRow("backslashes") << "C:\\src\\base\\B.cpp" << "B.cpp";
    QTest::newRow("mixed") << "a/b\\c.cpp" << "c.cpp";
    QTest::newRow("bare") << "B" << "B";
}

void tst_VornTrace::baseName()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(vornTraceBaseName(path), expected);
}

void tst_VornTrace::functionName_data()
{
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("marked");
    QTest::addColumn<QString>("plain");
    QTest::newRow("bare") << "isGuiApp" << "isGuiApp" << "isGuiApp";
    // The signature pattern drops return type, class and parameters by itself, so the marked and
    // plain forms agree.
    QTest::newRow("signature") << "bool Plugin_base::connect_msg(QObject* a, QObject* b)"
                               << "connect_msg()" << "connect_msg()";
    // Without a parameter list the pattern does not match, and only the marked form loses the
    // class.
    QTest::newRow("qualified no params") << "Plugin_base::isGuiApp" << "isGuiApp" << "Plugin_base::isGuiApp";
    QTest::newRow("destructor") << "virtual VornServer::~VornServer()" << "~VornServer()" << "~VornServer()";
}

void tst_VornTrace::functionName()
{
    QFETCH(QString, function);
    QFETCH(QString, marked);
    QFETCH(QString, plain);
    QCOMPARE(vornTraceFunctionName(function, true), marked);
    QCOMPARE(vornTraceFunctionName(function, false), plain);
}

void tst_VornTrace::markedLineFormat()
{
    TraceCapture capture;
    // The temporary QDebug is destroyed at the end of this statement, which sends the line; that
    // is why it can be read on the next one.
    vornTraceStream("/x/y/B", 146, "isGuiApp", true) << -1;
    QCOMPARE(TraceCapture::lines.size(), 1);
    const QRegularExpression form(QStringLiteral(
        "^\\d{4}-\\d\\d-\\d\\d-\\d\\d:\\d\\d:\\d\\d\\.\\d{3} B:146 ~~~~ isGuiApp \t -1$"));
    QVERIFY2(form.match(TraceCapture::lines.first()).hasMatch(), qPrintable(TraceCapture::lines.first()));
}

void tst_VornTrace::plainLineKeepsQualifiedName()
{
    TraceCapture capture;
    vornTraceStream("f.cpp", 3, "Plugin_base::connect_msg", false) << "post" << QStringLiteral("txt");
    // QDebug quotes a QString but not a char literal, hence post bare and "txt" in quotes. The
    // name directly after the location shows that no "~~~~" was set.
    QVERIFY(TraceCapture::lines.first().endsWith(QStringLiteral(" f.cpp:3 Plugin_base::connect_msg \t post \"txt\"")));
}

QTEST_GUILESS_MAIN(tst_VornTrace)
#include "tst_vorntrace.moc"
