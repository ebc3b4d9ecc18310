/*
 * Drives script threads from a post's script and reads the results back as text. For each test
 * init() starts a post, writes worker.js and defines the array `got` with the callback `cb` that
 * fills it; startThread() then puts a running thread into the script variable `t`. Outcomes arrive
 * after t.eval has returned, so tests wait on `got` with the QTRY macros. Tests that need a busy
 * worker call waitEvaluating() before they queue more or stop it, and markLog() comes before the
 * action whose log lines are checked.
 */
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "posthost.h"
#include "vornlog.h"
#include "vornthreadlimits.h"

// Script threads as a post's script uses them: calls queued by name, their
// outcomes delivered to callbacks, the queue's limit, stopping and idling.
class tst_VornThread : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void callDeliversCopyAndInfo();
    void argumentsAreCopiesPerArgument();
    void entryFunction();
    void usageErrors_data();
    void usageErrors();
    void failedCalls_data();
    void failedCalls();
    void queueLimitDropsTheLatest();
    void stopAnswersQueuedCallsInOrder();
    void stopAbortsARunawayCall();
    void abortedCallIsAnError();
    void threadIsNamedAfterItsScript();
    void stopLeavesAStuckWorkerBehind();
    void objectGoesBeforeAStuckWorker();
    void idleQueueStopsTheThread();
    void tasksSize();
    void constructorFailures_data();
    void constructorFailures();
    void threadEngineGlobals();
    void pluginConstructorsReachTheThread();
    void valueTypesOfTheCreatorReachTheThread();
    void setUpLogging_data();
    void setUpLogging();
    void setUpLeavesTheHostThresholdAsItWas_data();
    void setUpLeavesTheHostThresholdAsItWas();
    void deleteLaterFromTheThreadScript();
    void signalHandlerExceptions();
    void callRightAfterConstructionWaitsForTheEngine();
    void specialFileName();
    void callOfAStoppedThreadIsRefusedAndLogged();

private:
    // Gives the result of the code as text. An exception thrown by the code comes back as its text
    // too, which is what the usage and constructor tests compare.
    QString text(const QString& code) { return m_ext.attempt(code); }
    static QString workerPath() { return PostHost::path(QStringLiteral("stuff/main/worker.js")); }
    // `t`, a running thread over worker.js, with the options given.
    bool startThread(const QString& options = QString());
    // Waits until the worker runs the named call.
    bool waitEvaluating(const QString& name);
    static QString makeFifo();
    static void releaseFifo(const QString& fifo);

    PostHost m_ext;
};

namespace {

// `hold` loops until a file exists, so a test decides when it returns by writing that file. `spin`
// and `hold` stay in script code and can be aborted, whereas `block` sits in the opening of a
// fifo, which cannot. `env` returns one comma-separated list whose order threadEngineGlobals()
// relies on.
const char kWorker[] =
    "function echo(v) { return v; }\n"
    "function kindOf(name) { return typeof globalThis[name]; }\n"
    "function same(a, b, c) { return [a === b, c.x === c.y, a.self === a].join(); }\n"
    "function entry(x) { return 'entry:' + x; }\n"
    "function boom() { throw new RangeError('bad call'); }\n"
    "function spin() { for (;;) {} }\n"
    "function hold(path) { while (!server.exists(path)) {} return 'held'; }\n"
    "function block(path) { var f = new File('fifo'); f.open(path, 'r'); return 'opened'; }\n"
    "function selfDelete() { thisThread.deleteLater(); return 'still'; }\n"
    "function ownName() { return thisThread.objectName; }\n"
    "function noisy() {\n"
    "    var t = new Timer('noisy');\n"
    "    t.timeout.connect(function () { throw new Error('first handler'); });\n"
    "    t.timeout.connect(function () { throw new Error('second handler'); });\n"
    "    t.single(200);\n"
    "    return true;\n"
    "}\n"
    "function env() {\n"
    "    return [globalThis === this, typeof ByteArray, String(jsext), typeof Thread, typeof http,\n"
    "            typeof thisThread, typeof post, typeof server, typeof console, typeof scriptEngine,\n"
    "            typeof QTimer, typeof DataQueue, typeof File, typeof HostInfo, typeof HttpRequester,\n"
    "            typeof StringQueue, typeof Timer, post.postName, thisThread.threadId === scriptEngine.threadId()].join();\n"
    "}\n";

// Compared in full with the thrown text, so the doubled spaces matter.
const char kUsage[] = "TypeError: использовать как eval(fnName, argArr, callBackFn)  or  "
                      "eval(fnName, argArr, ctxObj, callBackFn)  or  eval(argArr, callBackFn)";

} // namespace

void tst_VornThread::init()
{
    // Single tests change the threshold and both limits, so they are set again here before each
    // test. The long idle limit keeps a thread from halting by itself in the middle of a test.
    setLogThreshold(2);
    VornThreadLimits::setIdleLimitMs(120000);
    VornThreadLimits::setStopWaitMs(3000);
    QVERIFY(m_ext.startScriptPost(QStringLiteral("main")));
    PostHost::writeFile(QStringLiteral("stuff/main/worker.js"), kWorker);
    // got[i] holds the arguments of the callback's call number i. A finished call gives (result,
    // info); one that was dropped, aborted or not found gives (false, error, info), so info sits
    // at index 1 or 2.
    m_ext.run(QStringLiteral("var got = []; function cb() { got.push(Array.prototype.slice.call(arguments)); }"));
}

void tst_VornThread::cleanup()
{
    // Some tests never make a thread, and typeof lets an undeclared `t` pass without an exception.
    // The thread is stopped while its post still exists.
    m_ext.run(QStringLiteral("if (typeof t == 'object' && t) t.stop()"));
    m_ext.stop();
}

bool tst_VornThread::startThread(const QString& options)
{
    // The options are pasted in as source text right after the file name, so they must bring their
    // own comma, as in ", 'entry'". A `t` from an earlier call is replaced, not stopped.
    m_ext.run(QStringLiteral("var t = new Thread('%1'%2)").arg(workerPath(), options));
    // The id is waited for as well, because isRunning alone can be true while the id is empty, as
    // after the stop of a stuck worker.
    return QTest::qWaitFor([this] { return text(QStringLiteral("t.isRunning && t.threadId.length > 2")) == QLatin1String("true"); });
}

bool tst_VornThread::waitEvaluating(const QString& name)
{
    // isEvaluate gives the name of the running function. Once it matches, the worker has taken
    // that call off the queue, and calls made later stay behind it.
    return QTest::qWaitFor([this, name] { return text(QStringLiteral("t.isEvaluate")) == name; });
}

void tst_VornThread::callDeliversCopyAndInfo()
{
    QVERIFY(startThread());
    QCOMPARE(text(QStringLiteral("t.eval('echo', [{a: [1, 2], when: new Date(5), bytes: new ByteArray('z')}], cb)")),
             QStringLiteral("true"));
    QTRY_COMPARE(text(QStringLiteral("got.length")), QStringLiteral("1"));
    // The array, the date and the byte array keep their types on the way through the worker: 'z'
    // comes back as 0x7A and the date as 5 ms. The closing 0 is the position of '0x', so the
    // thread id starts with it.
    QCOMPARE(text(QStringLiteral("var r = got[0][0], i = got[0][1];"
                                 "[r.a.join('+'), r.when.getTime(), r.bytes.toHex(), got[0].length,"
                                 " i.error, i.fn, i.file, i.thread === t.threadId, i.thread.indexOf('0x')].join()")),
             QStringLiteral("1+2,5,0x7A,2,0,echo,worker.js,true,0"));
    QCOMPARE(text(QStringLiteral("var c = t.all_counters(); [c.ok, c.er, c.evalPerMinute].join()")),
             QStringLiteral("1,0,0"));
}

// Within one argument an object reached twice stays one object; two
// arguments are two copies. A cycle survives the way in and the way back.
void tst_VornThread::argumentsAreCopiesPerArgument()
{
    QVERIFY(startThread());
    m_ext.run(QStringLiteral("var o = {n: 1}; o.self = o; t.eval('same', [o, o, {x: o, y: o}], cb); t.eval('echo', [o], cb)"));
    QTRY_COMPARE(text(QStringLiteral("got.length")), QStringLiteral("2"));
    // `a === b` is false because the two arguments were copied separately. `c.x === c.y` and
    // `a.self === a` are true because those references lie within one argument.
    QCOMPARE(text(QStringLiteral("got[0][0]")), QStringLiteral("false,true,true"));
    // The returned object is a further copy, not the caller's `o`, yet its cycle leads back to the
    // copy itself.
    QCOMPARE(text(QStringLiteral("var back = got[1][0]; [back !== o, back.self === back, back.n].join()")),
             QStringLiteral("true,true,1"));
}

void tst_VornThread::entryFunction()
{
    QVERIFY(startThread(QStringLiteral(", 'entry'")));
    // The name may be left out here because the constructor was given an entry function. The
    // array's elements become its arguments, so 5 gives "entry:5".
    QCOMPARE(text(QStringLiteral("t.eval([5], cb)")), QStringLiteral("true"));
    QTRY_COMPARE(text(QStringLiteral("got.length ? got[0][0] : ''")), QStringLiteral("entry:5"));

    // The next startThread() overwrites `t`, and cleanup() reaches only the thread that `t` holds
    // by then.
    m_ext.run(QStringLiteral("t.stop()"));
    QVERIFY(startThread());
    m_ext.markLog();
    // Without an entry function the same short form is a usage error, and the log names the
    // missing function name.
    QCOMPARE(text(QStringLiteral("t.eval([5], cb)")), QString::fromUtf8(kUsage));
    QVERIFY(m_ext.logHas(QStringLiteral("функция fnName() не указана")));
}

void tst_VornThread::usageErrors_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("logged");
    // An empty second column means that no log line is checked for the row.
    QTest::newRow("no arguments") << "t.eval()" << "";
    QTest::newRow("one argument") << "t.eval('echo')" << "";
    QTest::newRow("no callback") << "t.eval('echo', [1], 'more')" << "функция callBackFn() не указана";
    QTest::newRow("name with a dot") << "t.eval('a.b', [1], cb)" << "имя функции не может содержать небуквенные символы: a.b";
    // Only the length is large and no element is set, so it is the length that gets the call
    // refused.
    QTest::newRow("argument array too long") << "var many = []; many.length = 100000; t.eval('echo', many, cb)" << "";
}

void tst_VornThread::usageErrors()
{
    QFETCH(QString, call);
    QFETCH(QString, logged);
    QVERIFY(startThread());
    m_ext.markLog();
    QCOMPARE(text(call), QString::fromUtf8(kUsage));
    if (!logged.isEmpty())
        QVERIFY2(m_ext.logHas(logged), qPrintable(m_ext.logSince()));
    // The refusal comes before queueing, so nothing is left for the worker.
    QCOMPARE(text(QStringLiteral("t.tasksSize()")), QStringLiteral("0"));
}

// The callback hears of a missing function as (false, error, info) and of
// a thrown one as (copy of what it threw, info).
void tst_VornThread::failedCalls_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("check");
    QTest::addColumn<QString>("expected");
    // The error is made on the caller's side of the copy, so it is a real ReferenceError there.
    // The call carries the code -2.
    QTest::newRow("no such function")
        << "t.eval('nothere', [], cb)"
        << "var e = got[0][1]; [got[0][0], e instanceof ReferenceError, e.message, got[0][2].error].join()"
        << "false,true,worker.js: функция nothere() не найдена,-2";
    // What the function threw arrives as a copied value: the message survives, but it is no
    // instance of the caller's Error. The code is -1, and info comes second since no leading false
    // is passed.
    QTest::newRow("function throws") << "t.eval('boom', [], cb)"
                                     << "[got[0][0].message, got[0][0] instanceof Error, got[0][1].error].join()"
                                     << "bad call,false,-1";
}

void tst_VornThread::failedCalls()
{
    QFETCH(QString, call);
    QFETCH(QString, check);
    QFETCH(QString, expected);
    QVERIFY(startThread());
    m_ext.run(call);
    QTRY_COMPARE(text(QStringLiteral("got.length")), QStringLiteral("1"));
    QCOMPARE(text(check), expected);
    // A missing function and a throwing one both count as errors, not as finished calls.
    QCOMPARE(text(QStringLiteral("var c = t.all_counters(); [c.ok, c.er].join()")), QStringLiteral("0,1"));
}

// A full queue gives up its most recently queued call, not the oldest and
// not the new one.
void tst_VornThread::queueLimitDropsTheLatest()
{
    QVERIFY(startThread());
    const QString flag = PostHost::path(QStringLiteral("data/go"));
    m_ext.run(QStringLiteral("t.eval('hold', ['%1'], cb)").arg(flag));
    // `hold` must have left the queue first. If it still sat there, it would take one of the 256
    // places and the overflow would come one call early.
    QVERIFY(waitEvaluating(QStringLiteral("hold")));
    // The call stands to the left of `&& all`, so it is made on each pass even after an earlier
    // one was refused.
    QCOMPARE(text(QStringLiteral("var all = true; for (var i = 0; i < 256; ++i) all = t.eval('echo', [i], cb) && all; all")),
             QStringLiteral("true"));
    // The queue holds echo 0 to 255, so this call pushes out echo 255. It is accepted itself, and
    // the pushed-out call is answered at once with -3, while `hold` still runs.
    QCOMPARE(text(QStringLiteral("t.eval('echo', ['last'], cb)")), QStringLiteral("true"));
    QTRY_COMPARE(text(QStringLiteral("got.length")), QStringLiteral("1"));
    QCOMPARE(text(QStringLiteral("[got[0][0], got[0][1].message, got[0][2].error, got[0][2].fn].join()")),
             QStringLiteral("false,worker.js: echo(): переполнение очереди,-3,echo"));
    // Creating the file lets `hold` return, and the queue drains.
    PostHost::writeFile(QStringLiteral("data/go"), "");
    QTRY_COMPARE_WITH_TIMEOUT(text(QStringLiteral("got.length")), QStringLiteral("258"), 20000);
    // The 258 answers are the dropped call at 0, `hold` at 1, echo 0 to 254 at 2 to 256, and
    // 'last' at 257. Thus 257 calls finished and one failed.
    QCOMPARE(text(QStringLiteral("[got[1][0], got[256][0], got[257][0]].join()")), QStringLiteral("held,254,last"));
    QCOMPARE(text(QStringLiteral("var c = t.all_counters(); [c.ok, c.er, c.evalPerMinute > 0].join()")),
             QStringLiteral("257,1,true"));
}

void tst_VornThread::stopAnswersQueuedCallsInOrder()
{
    setLogThreshold(3);
    QVERIFY(startThread());
    // This file is never written, so `hold` can end only by being aborted.
    const QString flag = PostHost::path(QStringLiteral("data/never"));
    m_ext.run(QStringLiteral("t.eval('hold', ['%1'], cb); ").arg(flag));
    QVERIFY(waitEvaluating(QStringLiteral("hold")));
    m_ext.run(QStringLiteral("t.eval('echo', [1], cb); t.eval('entry', [2], cb); t.eval('same', [3, 3, {}], cb)"));
    // One call is running and three are queued, yet the answer is 1.
    QCOMPARE(text(QStringLiteral("t.tasksSize()")), QStringLiteral("1"));
    m_ext.markLog();
    m_ext.run(QStringLiteral("t.stop()"));
    // The queue is closed as soon as stop() has returned, and a further call gives false.
    QCOMPARE(text(QStringLiteral("[t.isRunning, t.eval('echo', [1], cb)].join()")), QStringLiteral("false,false"));
    // Four answers are due: one for the aborted `hold` and one for each of the three queued calls.
    QTRY_COMPARE(text(QStringLiteral("got.length")), QStringLiteral("4"));
    // The code -4 marks calls that were still queued at the stop. The filter leaves out the answer
    // of `hold` and keeps the order of arrival, which must be the order of queueing.
    QCOMPARE(text(QStringLiteral("got.filter(function (g) { return g[2] && g[2].error == -4; })"
                                 ".map(function (g) { return g[2].fn + ':' + g[1].message; }).join()")),
             QStringLiteral("echo:worker.js: echo(): задание прервано,entry:worker.js: entry(): задание прервано,"
                            "same:worker.js: same(): задание прервано"));
    const QString log = m_ext.logSince();
    // The forced-stop wording must be absent, since a loop in script code can be aborted within
    // the bound.
    QVERIFY2(log.contains(QStringLiteral("остановка обмена")) && !log.contains(QStringLiteral("принудительно")),
             qPrintable(log));
}

void tst_VornThread::stopAbortsARunawayCall()
{
    QVERIFY(startThread());
    m_ext.run(QStringLiteral("t.eval('spin', [], cb)"));
    QVERIFY(waitEvaluating(QStringLiteral("spin")));
    m_ext.markLog();
    m_ext.run(QStringLiteral("t.stop()"));
    // Compared without retrying: stop() itself waits for the worker, so the thread must have ended
    // by the time it returns.
    QCOMPARE(text(QStringLiteral("t.isRunning")), QStringLiteral("false"));
    QVERIFY2(!m_ext.logHas(QStringLiteral("принудительно")), qPrintable(m_ext.logSince()));
    // The aborted call is still answered, exactly once so far, though its thread has already
    // ended.
    QTRY_COMPARE(text(QStringLiteral("got.length")), QStringLiteral("1"));
}

// The callback learns that the function did not finish; the thread serves on.
void tst_VornThread::abortedCallIsAnError()
{
    QVERIFY(startThread());
    m_ext.run(QStringLiteral("t.eval('spin', [], cb)"));
    QVERIFY(waitEvaluating(QStringLiteral("spin")));
    m_ext.run(QStringLiteral("t.abortEvaluation()"));
    QTRY_COMPARE(text(QStringLiteral("got.length")), QStringLiteral("1"));
    // An abort of the running call has a code of its own, -5, apart from the -4 that queued calls
    // get at a stop.
    QCOMPARE(text(QStringLiteral("[got[0][0], got[0][1] instanceof ReferenceError, got[0][1].message, got[0][2].error].join()")),
             QStringLiteral("false,true,worker.js: spin(): выполнение прервано,-5"));
    // The abort ends the one call only. The same thread takes this call without a restart, and the
    // counters then show one finished and one failed.
    QCOMPARE(text(QStringLiteral("t.eval('echo', [7], cb)")), QStringLiteral("true"));
    QTRY_COMPARE(text(QStringLiteral("got.length")), QStringLiteral("2"));
    QCOMPARE(text(QStringLiteral("[got[1][0], got[1][1].error].join()")), QStringLiteral("7,0"));
    QCOMPARE(text(QStringLiteral("var c = t.all_counters(); [c.ok, c.er].join()")), QStringLiteral("1,1"));
}

// Scripts see QObject's properties of a thread, not its methods.
void tst_VornThread::threadIsNamedAfterItsScript()
{
    // A bare file name is enough here, and it finds the worker.js of the post.
    m_ext.run(QStringLiteral("var t = new Thread('worker.js')"));
    // The object name is the file name with its dot turned into an underscore. The signal
    // `destroyed` is hidden from scripts although `objectName` is not.
    QCOMPARE(text(QStringLiteral("[t.objectName, typeof t.destroyed, typeof t.eval].join()")),
             QStringLiteral("worker_js,undefined,function"));
    QTRY_COMPARE(text(QStringLiteral("t.isRunning && t.threadId.length > 2")), QStringLiteral("true"));
    // The worker sees the same name through its own thisThread.
    m_ext.run(QStringLiteral("t.eval('ownName', [], cb)"));
    QTRY_COMPARE(text(QStringLiteral("got.length")), QStringLiteral("1"));
    QCOMPARE(text(QStringLiteral("got[0][0]")), QStringLiteral("worker_js"));
}

// A call held up in the system cannot be aborted. The worker is not
// terminated: past the bound it is left to end once the call returns, and
// the queue stays closed until then.
void tst_VornThread::stopLeavesAStuckWorkerBehind()
{
    // Shortened from 3000 ms because this stop is expected to run into the bound.
    VornThreadLimits::setStopWaitMs(300);
    const QString fifo = makeFifo();
    QVERIFY(startThread());
    m_ext.run(QStringLiteral("t.eval('block', ['%1'], cb); t.eval('echo', [1], cb)").arg(fifo));
    QVERIFY(waitEvaluating(QStringLiteral("block")));
    m_ext.markLog();
    m_ext.run(QStringLiteral("t.stop()"));
    QVERIFY2(m_ext.logHas(QStringLiteral("остановка обмена: принудительно")), qPrintable(m_ext.logSince()));
    // The thread still counts as running, but its id is empty, no function is reported as running
    // and a new call is refused.
    QCOMPARE(text(QStringLiteral("[t.isRunning, t.threadId, t.isEvaluate, t.eval('echo', [2], cb)].join()")),
             QStringLiteral("true,,false,false"));
    // The first answer belongs to the queued echo. It does not wait for `block`, which is still
    // held in the open.
    QTRY_COMPARE(text(QStringLiteral("got.length ? got[0][2].error : ''")), QStringLiteral("-4"));
    releaseFifo(fifo);
    // The thread has to have ended before start() is called, as the old worker is the one that
    // lives on until the open returns.
    QTRY_COMPARE(text(QStringLiteral("t.isRunning")), QStringLiteral("false"));
    m_ext.run(QStringLiteral("t.start()"));
    // QTRY_COMPARE evaluates its expression again and again, and once more after it has succeeded,
    // so the call may be queued more than once. The next check therefore reads the last answer
    // instead of counting them.
    QTRY_COMPARE(text(QStringLiteral("t.isRunning && t.eval('echo', ['again'], cb)")), QStringLiteral("true"));
    QTRY_COMPARE(text(QStringLiteral("got[got.length - 1][0]")), QStringLiteral("again"));
}

// The object may go while its worker is stuck: the worker ends later, on
// its own, and takes its runner with it.
void tst_VornThread::objectGoesBeforeAStuckWorker()
{
    VornThreadLimits::setStopWaitMs(300);
    const QString fifo = makeFifo();
    QVERIFY(startThread());
    // QPointer turns null when the object is destroyed, which is what the check after the delete
    // relies on.
    QPointer<QObject> object = m_ext.run(QStringLiteral("t")).toQObject();
    m_ext.run(QStringLiteral("t.eval('block', ['%1'], cb)").arg(fifo));
    QVERIFY(waitEvaluating(QStringLiteral("block")));
    // Deleted directly from C++, without a stop() from the script first, while the worker is held
    // in the fifo.
    delete object.data();
    QVERIFY(!object);
    releaseFifo(fifo);
    // A new thread over the same script must work after the old worker was released. It also
    // replaces `t`, whose object is gone.
    QVERIFY(startThread());
    m_ext.run(QStringLiteral("t.eval('echo', ['fresh'], cb)"));
    QTRY_COMPARE(text(QStringLiteral("got.length ? got[got.length - 1][0] : ''")), QStringLiteral("fresh"));
}

QString tst_VornThread::makeFifo()
{
    const QString fifo = PostHost::path(QStringLiteral("data/fifo"));
    // mkfifo fails when the path already exists, so a leftover is removed first.
    QFile::remove(fifo);
    if (::mkfifo(QFile::encodeName(fifo).constData(), 0600) != 0)
        qWarning() << "mkfifo failed" << fifo;
    return fifo;
}

// A writer lets the reader's open return.
void tst_VornThread::releaseFifo(const QString& fifo)
{
    // With O_NONBLOCK, opening for writing fails unless a reader has the fifo open or is waiting
    // to open it. A valid descriptor thus shows that the worker really was there.
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
    // A failed check returns from this helper only; the calling test runs on, though it is marked
    // as failed.
    QVERIFY(fd >= 0);
    ::close(fd);
}

void tst_VornThread::idleQueueStopsTheThread()
{
    // Set before the thread starts, so the short limit holds for it from the beginning.
    VornThreadLimits::setIdleLimitMs(300);
    QVERIFY(startThread());
    m_ext.markLog();
    // The idle signal passes an object, counted only if it has a threadId. Both signals are
    // expected once, and the thread ends by itself without stop().
    m_ext.run(QStringLiteral("var idled = 0, halted = 0;"
                             "t.jsQueue_idle.connect(function (o) { if (o.threadId !== undefined) ++idled; });"
                             "t.halt.connect(function () { ++halted; })"));
    QTRY_COMPARE(text(QStringLiteral("[idled, halted, t.isRunning].join()")), QStringLiteral("1,1,false"));
    QVERIFY2(m_ext.logHas(QStringLiteral("в очереди нет активности")), qPrintable(m_ext.logSince()));
    QCOMPARE(text(QStringLiteral("t.eval('echo', [1], cb)")), QStringLiteral("false"));
    // Restored before the restart, or the thread might go idle again before the call below reaches
    // it.
    VornThreadLimits::setIdleLimitMs(120000);
    m_ext.run(QStringLiteral("t.start()"));
    QTRY_COMPARE(text(QStringLiteral("t.isRunning && t.eval('echo', ['back'], cb)")), QStringLiteral("true"));
    QTRY_COMPARE(text(QStringLiteral("got.length ? got[0][0] : ''")), QStringLiteral("back"));
}

// One while anything is queued or running, not the count.
void tst_VornThread::tasksSize()
{
    QVERIFY(startThread());
    QCOMPARE(text(QStringLiteral("t.tasksSize()")), QStringLiteral("0"));
    const QString flag = PostHost::path(QStringLiteral("data/open"));
    m_ext.run(QStringLiteral("t.eval('hold', ['%1'], cb); t.eval('echo', [1], cb); t.eval('echo', [2], cb)").arg(flag));
    QVERIFY(waitEvaluating(QStringLiteral("hold")));
    // `hold` is running and two calls are queued, which still reads as 1; after all three are
    // answered it reads 0.
    QCOMPARE(text(QStringLiteral("t.tasksSize()")), QStringLiteral("1"));
    PostHost::writeFile(QStringLiteral("data/open"), "");
    QTRY_COMPARE(text(QStringLiteral("got.length")), QStringLiteral("3"));
    QCOMPARE(text(QStringLiteral("t.tasksSize()")), QStringLiteral("0"));
}

void tst_VornThread::constructorFailures_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QString>("thrown");
    QTest::addColumn<QString>("logged");
    // A null script means that no file is written and the constructor is given a missing path. An
    // empty but non-null string would count as a script.
    QTest::newRow("missing file") << QString() << QString()
                                  << "TypeError: new Thread(file_js)): file_js: не найден файл 'missing.js'" << "";
    QTest::newRow("throws at top level") << "var x = 1;\nnull.boom;\n" << QString() << "TypeError: ошибка выполнения"
                                         << "ошибка при выполнении скрипта";
    QTest::newRow("unknown entry function") << QString::fromUtf8(kWorker) << ", 'nope'"
                                            << "TypeError: worker.js: функция nope() не найдена" << "";
}

void tst_VornThread::constructorFailures()
{
    QFETCH(QString, script);
    QFETCH(QString, options);
    QFETCH(QString, thrown);
    QFETCH(QString, logged);
    const QString file = script.isNull() ? PostHost::path(QStringLiteral("stuff/main/missing.js")) : workerPath();
    if (!script.isNull())
        PostHost::writeFile(QStringLiteral("stuff/main/worker.js"), script.toUtf8());
    m_ext.markLog();
    // The failure is thrown by the constructor itself, so the script learns of it without a
    // callback. The thread is not assigned, so cleanup() finds no `t`.
    QCOMPARE(text(QStringLiteral("new Thread('%1'%2)").arg(file, options)), thrown);
    if (!logged.isEmpty())
        QVERIFY2(m_ext.logHas(logged), qPrintable(m_ext.logSince()));
}

void tst_VornThread::threadEngineGlobals()
{
    // A boolean as the second constructor argument sets `debug`, which the script can still change
    // afterwards.
    QVERIFY(startThread(QStringLiteral(", true")));
    QCOMPARE(text(QStringLiteral("t.debug")), QStringLiteral("true"));
    m_ext.run(QStringLiteral("t.debug = false; t.eval('env', [], cb)"));
    QTRY_COMPARE(text(QStringLiteral("got.length")), QStringLiteral("1"));
    // The values follow the order of `env`. The two undefined are Thread and http, which the
    // worker's engine lacks; the five objects run from thisThread to scriptEngine, and the seven
    // functions from QTimer to Timer.
    QCOMPARE(text(QStringLiteral("got[0][0]")),
             QStringLiteral("true,function,JsExt,undefined,undefined,object,object,object,object,object,"
                            "function,function,function,function,function,function,function,main,true"));
    // QThread's own slots are out of the script's reach.
    QCOMPARE(text(QStringLiteral("[typeof t.terminate, typeof t.quit, typeof t.stop].join()")),
             QStringLiteral("undefined,undefined,function"));
}

// A plug-in the server has loaded before a start installs its constructors
// into the worker's engine at that start.
void tst_VornThread::pluginConstructorsReachTheThread()
{
    QVERIFY(startThread());
    m_ext.run(QStringLiteral("t.eval('kindOf', ['VORN_SQL'], cb)"));
    // Asked before the plug-in is loaded, to show that its constructor is not there from the
    // start.
    QTRY_COMPARE(text(QStringLiteral("got.length ? got[0][0] : ''")), QStringLiteral("undefined"));
    QVERIFY(m_ext.server->loadPlugin(QStringLiteral("PluginSQL")));
    // Loading alone is not relied on: the worker's engine is set up at a start, so the thread is
    // stopped and started again.
    m_ext.run(QStringLiteral("t.stop(); t.start()"));
    QTRY_COMPARE(text(QStringLiteral("t.isRunning && t.eval('kindOf', ['VORN_SQL'], cb)")), QStringLiteral("true"));
    // The first entry is the earlier 'undefined', so a second one is waited for before the last is
    // read.
    QTRY_COMPARE(text(QStringLiteral("got.length > 1 ? got[got.length - 1][0] : ''")), QStringLiteral("function"));
}

// The value types the creating engine offers when the thread is made; one
// installed later reaches the thread only by its own script.
void tst_VornThread::valueTypesOfTheCreatorReachTheThread()
{
    // Installed before the thread is made, unlike QSize below, which comes after it and must stay
    // undefined in the worker.
    QCOMPARE(text(QStringLiteral("post.install('QUrl')")), QStringLiteral("true"));
    QVERIFY(startThread());
    m_ext.run(QStringLiteral("post.install('QSize'); t.eval('kindOf', ['QUrl'], cb); t.eval('kindOf', ['QSize'], cb)"));
    QTRY_COMPARE(text(QStringLiteral("got.length")), QStringLiteral("2"));
    QCOMPARE(text(QStringLiteral("[got[0][0], got[1][0]].join()")), QStringLiteral("function,undefined"));
}

void tst_VornThread::setUpLogging_data()
{
    QTest::addColumn<int>("threshold");
    QTest::addColumn<bool>("logged");
    QTest::newRow("3") << 3 << true;
    QTest::newRow("2") << 2 << false;
}

void tst_VornThread::setUpLogging()
{
    QFETCH(int, threshold);
    QFETCH(bool, logged);
    // Replaces the threshold from init() before the thread is made, since the lines in question
    // are written during its set-up.
    setLogThreshold(threshold);
    m_ext.markLog();
    QVERIFY(startThread());
    const QString log = m_ext.logSince();
    QCOMPARE(log.contains(QStringLiteral("init_eng() VornThread: установка обязательных объектов в скриптовую машину")), logged);
    // Compared with `logged` rather than just verified, so at threshold 2 the lines must be
    // absent.
    for (const char* name : {"scriptEngine", "console", "server", "post", "jsext"})
        QCOMPARE(log.contains(QStringLiteral("в scriptEngine размещен объект '%1'").arg(QLatin1String(name))), logged);
}

// These plug-ins' installs, run in the thread's quiet set-up, read the
// host's threshold and write it back: the host goes on logging at its own.
void tst_VornThread::setUpLeavesTheHostThresholdAsItWas_data()
{
    QTest::addColumn<QString>("plugin");
    for (const char* plugin : {"PluginJV8", "PluginQrCode", "PluginExtUi"})
        QTest::newRow(plugin) << QString::fromLatin1(plugin);
}

void tst_VornThread::setUpLeavesTheHostThresholdAsItWas()
{
    QFETCH(QString, plugin);
    setLogThreshold(2);
    // Loaded before the thread is made, so that the plug-in's install is part of the set-up under
    // test.
    QVERIFY(m_ext.server->loadPlugin(plugin));
    QVERIFY(startThread());
    // The threshold is read both through the script's server object and directly, and both must
    // still give 2.
    QCOMPARE(text(QStringLiteral("server.logTrsh")), QStringLiteral("2"));
    QCOMPARE(logThreshold(), 2);
}

void tst_VornThread::deleteLaterFromTheThreadScript()
{
    QVERIFY(startThread());
    m_ext.run(QStringLiteral("t.eval('selfDelete', [], cb)"));
    // The worker's script asks for the deletion of its thread, and its own call still returns
    // normally.
    QTRY_COMPARE(text(QStringLiteral("got.length ? got[0][0] : ''")), QStringLiteral("still"));
    // The second call makes a full round trip through the event loop, so a pending deletion would
    // have had its chance before isRunning is read.
    m_ext.run(QStringLiteral("t.eval('echo', [2], cb)"));
    QTRY_COMPARE(text(QStringLiteral("got.length")), QStringLiteral("2"));
    QCOMPARE(text(QStringLiteral("t.isRunning")), QStringLiteral("true"));
}

// Two handlers throw on one timeout: both are logged, the script hears of
// the first only.
void tst_VornThread::signalHandlerExceptions()
{
    QVERIFY(startThread());
    m_ext.run(QStringLiteral("var heard = []; t._exception.connect(function (text) { heard.push(text); });"
                             "t.eval('noisy', [], cb)"));
    // The timer fires 200 ms after `noisy` set it, so the handlers throw outside that call.
    // Handlers run in the order they were connected, so once the second is logged the first must
    // be there too.
    QTRY_VERIFY(m_ext.logHas(QStringLiteral("second handler")));
    QVERIFY(m_ext.logHas(QStringLiteral("first handler")));
    QTRY_COMPARE(text(QStringLiteral("heard.join()")), QStringLiteral("Error: first handler"));
    // This round trip gives a second report time to arrive before `heard` is counted again. It
    // also shows that the thread goes on serving after the exceptions.
    m_ext.run(QStringLiteral("t.eval('echo', [1], cb)"));
    QTRY_COMPARE(text(QStringLiteral("got.length")), QStringLiteral("2"));
    QCOMPARE(text(QStringLiteral("heard.length")), QStringLiteral("1"));
}

// The worker starts a little after construction: a call made before waits
// in the queue for its engine.
void tst_VornThread::callRightAfterConstructionWaitsForTheEngine()
{
    // Both steps run in one piece of script, with no event handling by the test in between. The
    // call is accepted with true, unlike one made after a stop.
    QCOMPARE(text(QStringLiteral("var t = new Thread('%1'); t.eval('echo', [21], cb)").arg(workerPath())),
             QStringLiteral("true"));
    QTRY_COMPARE(text(QStringLiteral("got.length ? got[0][0] + ',' + got[0][1].error : ''")), QStringLiteral("21,0"));
}

void tst_VornThread::specialFileName()
{
    // The form with '@' leads to the same stuff/main/worker.js that init() wrote, and info.file
    // still gives the bare file name.
    m_ext.run(QStringLiteral("var t = new Thread('stuff@main/worker.js'); t.eval('echo', ['named'], cb)"));
    QTRY_COMPARE(text(QStringLiteral("got.length ? got[0][0] + ',' + got[0][1].file : ''")),
                 QStringLiteral("named,worker.js"));
}

void tst_VornThread::callOfAStoppedThreadIsRefusedAndLogged()
{
    QVERIFY(startThread());
    m_ext.run(QStringLiteral("t.stop()"));
    // Waiting for the end makes sure that the refusal below is that of a thread that no longer
    // runs.
    QTRY_COMPARE(text(QStringLiteral("t.isRunning")), QStringLiteral("false"));
    m_ext.markLog();
    QCOMPARE(text(QStringLiteral("t.eval('echo', [1], cb)")), QStringLiteral("false"));
    QVERIFY2(m_ext.logHas(QStringLiteral("вызов echo() не принят: поток не работает")), qPrintable(m_ext.logSince()));
}

// The class is declared in this source file, so the code that moc generates for it has to be
// included after it.
VORN_POST_TEST_MAIN(tst_VornThread)
#include "tst_vornthread.moc"
