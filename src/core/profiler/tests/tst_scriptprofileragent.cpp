/*
 * Evaluates short scripts in an engine that has the agent installed, then compares the agent's
 * tables or the report's rows with what those scripts must have left there. Each test starts from
 * a new engine and agent, so counts begin at zero. Measured times differ from run to run, so the
 * checks on scripts rest mainly on counts, names, lines and layout, while timeCell is given fixed
 * values.
 */
#include <QtTest>

#include <QScriptEngine>

#include "scriptprofileragent.h"
#include "vornprofilerreport.h"

// The profiler agent over a plain engine: what each finished call adds to
// the function and call-path tables, how functions and scripts are named,
// and the text table made of them.
class tst_ScriptProfilerAgent : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void callsAreCountedPerFunction();
    void twoCallersGiveTwoPaths();
    void functionNames();
    void scriptNames_data();
    void scriptNames();
    void timeCell_data();
    void timeCell();
    void reportSortedByCalls();
    void reportWithPaths();
    void emptyReportIsTheHeader();
    void runningFunctionIsNotListed();

private:
    const ProfilerStat* statNamed(const QString& functionName) const;

    QScriptEngine* m_engine = nullptr;
    ScriptProfilerAgent* m_agent = nullptr;
};

void tst_ScriptProfilerAgent::init()
{
    m_engine = new QScriptEngine;
    // The engine takes ownership of the agent, and setAgent must come before the first script, or
    // its calls would go unseen.
    m_agent = new ScriptProfilerAgent(m_engine);
    m_engine->setAgent(m_agent);
}

void tst_ScriptProfilerAgent::cleanup()
{
    // This deletes the agent too, so m_agent must not be used until init has run again.
    delete m_engine;
}

// The pointer leads into the agent's own table, so it is to be used before another script runs and
// adds entries. Null means that no finished call has that name.
const ProfilerStat* tst_ScriptProfilerAgent::statNamed(const QString& functionName) const
{
    for (const ProfilerStat& stat : m_agent->functionStats()) {
        if (stat.functionName == functionName)
            return &stat;
    }
    return nullptr;
}

void tst_ScriptProfilerAgent::callsAreCountedPerFunction()
{
    m_engine->evaluate(QStringLiteral("function f(x) {\n  return x + 1;\n}\nf(1); f(2); f(3);"), QStringLiteral("a.js"));
    const ProfilerStat* f = statNamed(QStringLiteral("f()"));
    QVERIFY(f);
    QCOMPARE(f->calls, 3);
    QCOMPARE(f->fileName, QStringLiteral("a.js"));
    QCOMPARE(f->line, 2);
    QVERIFY(f->totalNs >= 0);
}

void tst_ScriptProfilerAgent::twoCallersGiveTwoPaths()
{
    m_engine->evaluate(QStringLiteral("function leaf() { return 1; }\nfunction a() { return leaf(); }\n"
                                      "function b() { return leaf(); }\na(); b(); b();"),
                       QStringLiteral("p.js"));
    QCOMPARE(statNamed(QStringLiteral("leaf()"))->calls, 3);
    QStringList leafPaths;
    for (const ProfilerStat& path : m_agent->pathStats()) {
        if (path.functionName.endsWith(QLatin1String("leaf():1")))
            leafPaths << QStringLiteral("%1=%2").arg(path.functionName).arg(path.calls);
    }
    // The hash gives its entries in no fixed order.
    leafPaths.sort();
    QCOMPARE(leafPaths, (QStringList{"<global>:4>a():2>leaf():1=1", "<global>:4>b():3>leaf():1=2"}));
}

void tst_ScriptProfilerAgent::functionNames()
{
    m_engine->evaluate(QStringLiteral("\n(function () {\n  return 1;\n})();"), QStringLiteral("n.js"));
    QStringList names;
    for (const ProfilerStat& stat : m_agent->functionStats())
        names << stat.functionName;
    // The function has no name of its own, so this one comes from its type; the code around it is
    // known by having no caller.
    QVERIFY2(statNamed(QStringLiteral("anonymous()")), qPrintable(names.join(',')));
    QVERIFY2(statNamed(QStringLiteral("<global>")), qPrintable(names.join(',')));
}

void tst_ScriptProfilerAgent::scriptNames_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain") << "s.js" << "s.js";
    QTest::newRow("host's own") << "?profiler" << " -=#######=-   ?profiler   -=#######=- ";
    QTest::newRow("none") << "" << "*";
}

void tst_ScriptProfilerAgent::scriptNames()
{
    QFETCH(QString, fileName);
    QFETCH(QString, shown);
    QCOMPARE(ScriptProfilerAgent::displayFileName(fileName), shown);
    m_engine->evaluate(QStringLiteral("function g() { return 1; }\ng();"), fileName);
    QStringList names;
    for (const ProfilerStat& stat : m_agent->functionStats())
        names << stat.functionName + QLatin1Char('@') + stat.fileName;
    const ProfilerStat* g = statNamed(QStringLiteral("g()"));
    QVERIFY2(g, qPrintable(names.join(',')));
    QCOMPARE(g->fileName, shown);
}

void tst_ScriptProfilerAgent::timeCell_data()
{
    QTest::addColumn<double>("ns");
    QTest::addColumn<QString>("cell");
    QTest::newRow("zero") << 0.0 << "  0.0 ns ";
    QTest::newRow("below the step") << 99.8 << " 99.8 ns ";
    // The limit itself belongs to the next unit: 99.9 is not below 99.9, so it becomes 0.0999 and
    // is rounded to 0.1.
    QTest::newRow("at the step") << 99.9 << "  0.1 μs ";
    QTest::newRow("milliseconds") << 1.5e6 << "  1.5 ms ";
    QTest::newRow("seconds") << 2.0e9 << "  2.0 sec";
    // 59.9 seconds are divided by 60 to give 0.998, shown as 1.0.
    QTest::newRow("minutes at 59.9 s") << 59.9e9 << "  1.0 min";
    QTest::newRow("hours at 59.9 min") << 59.9 * 60e9 << "  1.0  h ";
}

void tst_ScriptProfilerAgent::timeCell()
{
    QFETCH(double, ns);
    QTEST(VornProfilerReport::timeCell(ns), "cell");
}

void tst_ScriptProfilerAgent::reportSortedByCalls()
{
    m_engine->evaluate(QStringLiteral("function once() { return 1; }\nfunction twice() { return 2; }\nonce(); twice(); twice();"),
                       QStringLiteral("r.js"));
    const QStringList rows = VornProfilerReport::reportRows(*m_agent, false, 1);
    QCOMPARE(rows.value(0), QStringLiteral("~1~ Function| CALLS | average |  total  | Script"));
    // The header and three functions: global code counts as one.
    QCOMPARE(rows.size(), 4);
    QVERIFY2(rows.at(1).startsWith(QLatin1String("twice() |      2|")), qPrintable(rows.at(1)));
    QVERIFY(rows.at(1).endsWith(QLatin1String("| r.js:2")));
    // Both remaining rows have one call, so total time decides, and that of global code contains
    // the time of once().
    QVERIFY2(rows.at(2).startsWith(QLatin1String("<global>|      1|")), qPrintable(rows.at(2)));
    QVERIFY(rows.at(3).startsWith(QLatin1String("once()  |      1|")));
}

void tst_ScriptProfilerAgent::reportWithPaths()
{
    m_engine->evaluate(QStringLiteral("function f() { return 1; }\nf();"), QStringLiteral("w.js"));
    const QStringList rows = VornProfilerReport::reportRows(*m_agent, true, 3);
    const int header = rows.indexOf(QStringLiteral("FN-Path\tTotalTime(ms)\tCalls"));
    QVERIFY(header > 1);
    QCOMPARE(rows.at(header - 1), QString());
    // Times under half a millisecond round to 0.
    QVERIFY(rows.contains(QStringLiteral("<global>:2>f():1\t0ms\t1")));
}

void tst_ScriptProfilerAgent::emptyReportIsTheHeader()
{
    // With no script run the name column has width 0, yet the title is not cut.
    QCOMPARE(VornProfilerReport::reportRows(*m_agent, false, 2),
             QStringList{QStringLiteral("~2~ Function| calls | AVERAGE |  total  | Script")});
}

void tst_ScriptProfilerAgent::runningFunctionIsNotListed()
{
    const ScriptProfilerAgent* agent = m_agent;
    // The lambda captures nothing, as newFunction takes a plain function pointer, and so finds the
    // agent through the engine.
    m_engine->globalObject().setProperty(
        QStringLiteral("report"), m_engine->newFunction([](QScriptContext*, QScriptEngine* engine) {
            auto* profiler = static_cast<ScriptProfilerAgent*>(engine->agent());
            return QScriptValue(VornProfilerReport::reportRows(*profiler, false, 1).join(QLatin1Char('\n')));
        }));
    // The report is made while outer() still runs: done() has finished and has an entry, whereas
    // outer() gets its first one on leaving, which the checks after the evaluation confirm.
    const QString during = m_engine->evaluate(QStringLiteral("function done() { return 1; }\nfunction outer() {\n  done();\n  return report();\n}\nouter()"),
                                              QStringLiteral("x.js")).toString();
    QVERIFY2(during.contains(QLatin1String("done()")), qPrintable(during));
    QVERIFY(!during.contains(QLatin1String("outer()")));
    QVERIFY(statNamed(QStringLiteral("outer()")));
    QVERIFY(VornProfilerReport::reportRows(*agent, false, 1).join(QLatin1Char('\n')).contains(QLatin1String("outer()")));
}

QTEST_GUILESS_MAIN(tst_ScriptProfilerAgent)
#include "tst_scriptprofileragent.moc"
