/*
 * Starts posts with different profiling attributes and checks the level, the agent on the engine
 * and the text of the reports. The start script calls one small function a known number of times,
 * and the reports are searched for that function and its count. A report asked for from C++ clears
 * the figures, while one asked for by a script keeps them, so the order of calls within a test
 * matters. One test goes through the server's query instead and needs a server configured with its
 * own posts.
 */
#include <QtTest>

#include <QScriptEngineAgent>

#include "posthost.h"
#include "scriptprofileragent.h"
#include "vornlog.h"
#include "vornpaths.h"
#include "vornprocess.h"

// The profiler of a post: its level from the configuration, the agent it
// puts on the engine, the report that a host or a script asks for, and the
// report written when the engine goes.
class tst_VornPostProfiling : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void levelFromTheAttribute_data();
    void levelFromTheAttribute();
    void reportFromTheHostResetsTheFigures();
    void reportFromAScriptKeepsThem();
    void reportsWithoutProfiler();
    void otherAgentsAreReplacedNotRemoved();
    void haltWritesTheReport();
    void serverQuery();

private:
    VornPost* profiledPost(const char* level);

    PostHost m_host;
};

void tst_VornPostProfiling::init()
{
    setLogThreshold(2);
    QVERIFY(m_host.startServer());
    // Three calls of work() while the post starts are what the reports must later show as a count
    // of 3.
    PostHost::writeFile(QStringLiteral("stuff/p/init.js"), "function work(n) {\n  return n * 2;\n}\nwork(1); work(2); work(3);\n");
}

void tst_VornPostProfiling::cleanup()
{
    m_host.stop();
}

// The level is put into the attribute as raw text, so that values which are no number can be tried
// too. The post has run its start script when it is returned, so a profiled one already has
// figures.
VornPost* tst_VornPostProfiling::profiledPost(const char* level)
{
    VornPost* post = m_host.makePost(QByteArray("<post objectName='p' defDirs='stuff@p' profiling='") + level
                                     + "'><handlers init='init.js'/></post>");
    post->init();
    return post;
}

void tst_VornPostProfiling::levelFromTheAttribute_data()
{
    QTest::addColumn<QByteArray>("attribute");
    QTest::addColumn<int>("level");
    QTest::newRow("one") << QByteArray("1") << 1;
    // A negative number becomes level 0 and is not cut to its low bits, unlike the next row.
    QTest::newRow("negative is off") << QByteArray("-3") << 0;
    // 258 is 256 + 2, so the low eight bits leave level 2.
    QTest::newRow("low eight bits") << QByteArray("258") << 2;
    QTest::newRow("no number") << QByteArray("x") << 0;
}

void tst_VornPostProfiling::levelFromTheAttribute()
{
    QFETCH(QByteArray, attribute);
    QFETCH(int, level);
    VornPost* post = profiledPost(attribute.constData());
    QCOMPARE(int(post->profilingLevel()), level);
    QCOMPARE(post->isProfiling(), level != 0);
    // The cast gives null both for no agent and for an agent of another type, so level 0 must mean
    // that no profiler is on the engine.
    QCOMPARE(dynamic_cast<ScriptProfilerAgent*>(post->scriptEngine()->agent()) != nullptr, level != 0);
}

void tst_VornPostProfiling::reportFromTheHostResetsTheFigures()
{
    VornPost* post = profiledPost("1");
    // The argument 1 selects sorting by the number of calls, as the heading in the second row
    // says. Row 0 is a rule, row 3 holds the column titles, and the functions start at row 4.
    const QStringList rows = post->profilingResultsGetList(1);
    QCOMPARE(rows.value(0).left(88), QString(86, QLatin1Char('~')) + QStringLiteral("  "));
    QCOMPARE(rows.value(1), QStringLiteral("~~ (sorted by  CALLS count) ~~ profiling information from the '%1' directory")
                                .arg(relativeDirPath(post->getPostDir(), VornProcess::installRoot())));
    QVERIFY(rows.value(3).startsWith(QLatin1String("~1~ Function| CALLS |")));
    // With three calls work() has to come first in a list sorted by calls.
    QVERIFY2(rows.value(4).startsWith(QLatin1String("work()")), qPrintable(rows.join('\n')));
    QVERIFY(rows.value(4).contains(QLatin1String("|      3|")));
    QCOMPARE(rows.last(), QString(86, QLatin1Char('~')));
    // The report taken above has cleared the figures, so the function is missing from the next
    // one.
    QVERIFY(!post->profilingResultsGetStrn(1).contains(QLatin1String("work()")));
}

void tst_VornPostProfiling::reportFromAScriptKeepsThem()
{
    VornPost* post = profiledPost("1");
    QScriptEngine* engine = post->scriptEngine();
    const QString first = engine->evaluate(QStringLiteral("post.profilingResultsGetStrn(1)")).toString();
    QVERIFY(first.contains(QLatin1String("work()")));
    // The same request again still lists the function: a script may look at the figures without
    // disturbing them.
    QVERIFY(engine->evaluate(QStringLiteral("post.profilingResultsGetStrn(1)")).toString().contains(QLatin1String("work()")));
}

void tst_VornPostProfiling::reportsWithoutProfiler()
{
    VornPost* post = profiledPost("0");
    // The two placeholders tell the cases apart: an engine without a profiler here, and no engine
    // at all after halt().
    QCOMPARE(post->profilingResultsGetStrn(), QStringLiteral("<no profiler agent>"));
    post->halt();
    QCOMPARE(post->profilingResultsGetStrn(), QStringLiteral("<no scriptEngine>"));
}

void tst_VornPostProfiling::otherAgentsAreReplacedNotRemoved()
{
    VornPost* post = profiledPost("0");
    QScriptEngine* engine = post->scriptEngine();
    // An agent that is not the profiler, such as one a debugger might put on the engine.
    auto* other = new QScriptEngineAgent(engine);
    engine->setAgent(other);
    m_host.markLog();
    // Switching off touches only the profiler's own agent, so the other one stays and nothing is
    // logged.
    post->profilingEnable(0);
    QCOMPARE(engine->agent(), other);
    QVERIFY(!m_host.logHas(QStringLiteral("Профилировщик")));
    // Switching on does replace the other agent, and switching off again leaves the engine without
    // any; the replaced one is not put back.
    post->profilingEnable(5);
    QVERIFY(dynamic_cast<ScriptProfilerAgent*>(engine->agent()));
    QVERIFY(m_host.logHas(QStringLiteral("Профилировщик: Включен")));
    post->profilingEnable(0);
    QVERIFY(!engine->agent());
    QVERIFY(m_host.logHas(QStringLiteral("Профилировщик: Выключен")));
}

void tst_VornPostProfiling::haltWritesTheReport()
{
    VornPost* post = profiledPost("1");
    m_host.markLog();
    post->halt();
    // The report written on halting is sorted by average time, not by calls as in the tests above.
    QVERIFY2(m_host.logHas(QStringLiteral("~~ (sorted by AVERAGE time) ~~")), qPrintable(m_host.logSince()));
    QVERIFY(m_host.logHas(QStringLiteral("work()")));
}

void tst_VornPostProfiling::serverQuery()
{
    // The server from init() has no configured posts, so it is stopped and another is started with
    // two. Both use the directory of p and run the same script, but only p is profiled.
    m_host.stop();
    PostHost::writeFile(QStringLiteral("stuff/p/init.js"), "function work(n) {\n  return n * 2;\n}\nwork(1); work(2);\n");
    QVERIFY(m_host.startServer("<post objectName='p' defDirs='stuff@p' profiling='1'><handlers init='init.js'/></post>"
                               "<post objectName='q' defDirs='stuff@p'><handlers init='init.js'/></post>"));
    // The post is found as P although it is named p, so case does not matter. The check is
    // repeated because the configured posts need the event loop to start; the count is 2, as this
    // script calls work() twice.
    QTRY_VERIFY(m_host.server->info(QStringLiteral("profiler P 1")).toString().contains(QLatin1String("|      2|")));
    QCOMPARE(m_host.server->info(QStringLiteral("profiler q")).toString(),
             QStringLiteral("Профилировщик не включен в настройках поста"));
    // A bar separates the query from the post's name as well as a space does.
    QCOMPARE(m_host.server->info(QStringLiteral("profiler|none")).toString(), QStringLiteral("пост 'none' не найден"));
}

VORN_POST_TEST_MAIN(tst_VornPostProfiling)
#include "tst_vornpostprofiling.moc"
