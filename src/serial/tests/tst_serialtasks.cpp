/*
 * Drives a script post and a pseudo-terminal device together: a test tells the device how to
 * answer, runs script text that builds and performs tasks, then reads results back by evaluating
 * script expressions. Script variables such as `path`, `t` and `all` live in the post between
 * run() calls, so the order of those calls matters. init() gives each test a fresh device and a
 * started post, and cleanup() takes them down. The outcome is checked from both ends: the error,
 * status and bytes the script holds, and the requests the device recorded.
 */
#include <QtTest>

#include "devicemodels.h"
#include "posthost.h"
#include "ptydevice.h"
#include "vornserialclocks.h"

namespace {

// The trace lines the queue's thread writes, while a test needs them.
class TraceLines
{
public:
    // Message handlers are process-wide, so the one found here is kept for collect() to pass
    // messages on and for the destructor to put back. Only one object may live at a time: a second
    // would store collect() as its own predecessor, and collect() would then call itself without
    // end.
    TraceLines() { s_previous = qInstallMessageHandler(collect); }
    ~TraceLines() { qInstallMessageHandler(s_previous); }

    // Returns a copy made under the lock, so the caller can filter it while another thread still
    // logs.
    static QStringList lines()
    {
        QMutexLocker lock(&s_mutex);
        return s_lines;
    }

private:
    // Keeps critical messages only, but passes every message on, so the test's normal log output
    // stays complete. The lock ends with the inner block, before the previous handler runs, and so
    // lines() never waits for that handler's output.
    static void collect(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type == QtCriticalMsg) {
            QMutexLocker lock(&s_mutex);
            s_lines << text;
        }
        if (s_previous)
            s_previous(type, context, text);
    }

    // Static, because a Qt message handler is a plain function pointer and carries no object with
    // it.
    static QtMessageHandler s_previous;
    // Guards s_lines, which the logging thread appends to while the test thread reads.
    static QMutex s_mutex;
    static QStringList s_lines;
};

QtMessageHandler TraceLines::s_previous = nullptr;
QMutex TraceLines::s_mutex;
QStringList TraceLines::s_lines;

} // namespace

// Exchange tasks of a post script against devices on pseudo-terminals:
// plain replies, the protocols, and how the outcome reaches the script.
class tst_SerialTasks : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void plainReplies_data();
    void plainReplies();
    void modbusRtu_data();
    void modbusRtu();
    void intDevice();
    void kkmShtrix2();
    void waiterTakesTheCompletion_data();
    void waiterTakesTheCompletion();
    void emptyRequestIsNotSent();
    void priorityOrder();
    void fullQueueDropsTheLast();
    void portHeldByDirectPort();
    void prewriteHandlerChangesTheRequest();
    void frozenPortHandsTasksBack();
    void cancellingTheCurrentTaskAbortsTheOthers();
    void missingDeviceEndsWithOpenError();
    void lateReplyIsDropped();
    void foreignReplyIsSkipped_data();
    void foreignReplyIsSkipped();

private:
    // Sets up `t`, performs it and waits for `performed`.
    bool exchange(const QString& setUp);

    PostHost m_post;
    // Owned here: created in init() and deleted in cleanup(). It is null in between, so a cleanup
    // after an init() that failed early deletes nothing.
    PtyDevice* m_device = nullptr;
};

void tst_SerialTasks::init()
{
    setLogThreshold(0);
    QVERIFY(m_post.startScriptPost(QStringLiteral("serial"), PostHost::kScriptHelpers));
    // Starts out as an echo. Tests that set no responder rely on getting their own request back,
    // as prewriteHandlerChangesTheRequest() does.
    m_device = new PtyDevice(PtyDevice::echo);
    QVERIFY(m_device->isValid());
    // Becomes a script global that exchange() and the other scripts read as the port name, so it
    // can be set only after the post has started.
    m_post.run(QStringLiteral("var path = '%1';").arg(m_device->path()));
}

void tst_SerialTasks::cleanup()
{
    // The post stops before the device is deleted, so its scripts do not outlive the terminal they
    // talk to.
    m_post.stop();
    delete m_device;
    m_device = nullptr;
}

// The set-up text runs after the defaults and before perform(), so it can override any of them:
// `t.timeoutRead = 60` replaces the 3000. True means that the task was accepted and `performed`
// arrived in time, not that the exchange succeeded; callers check `t.error` themselves. A task
// refused by perform() gives false without waiting. An empty set-up is allowed and leaves the task
// with no data to write.
bool tst_SerialTasks::exchange(const QString& setUp)
{
    // A generous reply time, unless the set-up says otherwise: a loaded
    // machine may stall the device.
    m_post.run(QStringLiteral("var done = 0; var t = new SerialTaskWrap('t'); t.portName = path;"
                              "t.timeoutRead = 3000; t.performed.connect(function () { ++done; });")
               + setUp + QStringLiteral("; var accepted = t.perform();"));
    return m_post.run(QStringLiteral("accepted")).toBool() && m_post.waitFor(QStringLiteral("done > 0"));
}

void tst_SerialTasks::plainReplies_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<QString>("read");
    QTest::addColumn<int>("error");
    // Neither a length nor a stop character is set, so the reader can tell the end only by the
    // pause after the last byte.
    QTest::newRow("packet time ends it") << QByteArray("0123456789") << "t.writeString = 'ask'" << "0123456789" << 0;
    QTest::newRow("byte count ends it") << QByteArray("0123") << "t.writeString = 'ask'; t.cntBytesToRead = 4"
                                        << "0123" << 0;
    // Character 13 is the carriage return. It stays in the result, while the CD behind it does not
    // reach the script.
    QTest::newRow("stop character ends it") << QByteArray("AB\rCD") << "t.writeString = 'ask'; t.stopChar = 13"
                                            << "AB\r" << 0;
    // The device sends the three request bytes back in front of its answer, and with echo set the
    // task cuts them off: askXYZ becomes XYZ.
    QTest::newRow("echo is dropped") << QByteArray("askXYZ") << "t.writeString = 'ask'; t.echo = true" << "XYZ" << 0;
    // The short reply time keeps the row quick, since the task has to wait it out before it ends
    // with -7.
    QTest::newRow("no answer") << QByteArray() << "t.writeString = 'ask'; t.timeoutRead = 60" << "" << -7;
}

void tst_SerialTasks::plainReplies()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, setUp);
    // The answer is captured by value, because the device keeps the function after this body has
    // returned, until cleanup() deletes it.
    m_device->setResponder([answer](const QByteArray&) {
        return answer.isEmpty() ? QByteArrayList() : QByteArrayList{answer};
    });
    QVERIFY(exchange(setUp));
    QTEST(m_post.text(QStringLiteral("t.readString")), "read");
    QTEST(m_post.run(QStringLiteral("t.error")).toInt32(), "error");
    // The status follows the error: 0 for a clean end, -2 for any error, whatever its number.
    QCOMPARE(m_post.run(QStringLiteral("t.status")).toInt32(), m_post.run(QStringLiteral("t.error")).toInt32() ? -2 : 0);
    // Unanswered, the task may end before the device has taken the request.
    QTRY_COMPARE(m_device->requests().value(0), QByteArray("ask"));
}

void tst_SerialTasks::modbusRtu_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("request");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("crc");
    // The request asks unit 1, function 3, for 2 registers from address 0 and already carries its
    // check bytes c40b. The reply is 3 header bytes, 2 x 2 data bytes and 2 check bytes, 9 in all;
    // the third byte, 04, is what tells the reader how many are still to come.
    QTest::newRow("registers") << int(DeviceModels::Rtu::Good) << "010300000002c40b" << 0 << "010304000a000b9bf6" << true;
    QTest::newRow("bad CRC is the script's to see") << int(DeviceModels::Rtu::BadCrc) << "010300000002c40b" << 0
                                                    << "010304000a000b9ba3" << false;
    // An exception reply has the high bit of the function set, 03 becoming 83, and a code in place
    // of data. That code, 2, becomes the task's error as a positive number, so it cannot be
    // confused with the negative errors of the exchange itself.
    QTest::newRow("exception") << int(DeviceModels::Rtu::Exception) << "010300000002c40b" << 2 << "018302c0f1" << true;
    QTest::newRow("silence") << int(DeviceModels::Rtu::Silence) << "010300000002c40b" << -7 << "" << false;
    // A reply that stops before its length is known ends by the packet
    // time; one that stops short of its length by the time the frame takes.
    QTest::newRow("header only") << int(DeviceModels::Rtu::HeaderOnly) << "010300000002c40b" << -8 << "010304"
                                 << false;
    // 7 of the 9 expected bytes come. The task ends with -7, yet the bytes it did get stay
    // readable by the script.
    QTest::newRow("no check bytes") << int(DeviceModels::Rtu::NoCrc) << "010300000002c40b" << -7 << "010304000a000b"
                                    << false;
    // A reply to function 6 has no byte count; it repeats the request, so its length is fixed at
    // 8. Reading the third byte as a count would give 0 data bytes and end the reply at 5.
    QTest::newRow("write of one register waits for all 8") << int(DeviceModels::Rtu::Good) << "010600010003980b" << 0
                                                           << "010600010003980b" << true;
}

void tst_SerialTasks::modbusRtu()
{
    QFETCH(int, mode);
    QFETCH(QString, request);
    m_device->gapMs = 5;
    // Only the mode is fixed here. The model builds its answer from the request that really
    // arrived, so a damaged request would show up as a wrong reply.
    m_device->setResponder([mode](const QByteArray& asked) {
        return DeviceModels::modbusRtu(asked, DeviceModels::Rtu(mode));
    });
    // Generous times: a loaded machine may stall the device's writes between
    // bytes, and once a reply's length is known the rest must come within the
    // frame's time on the line, about 115 ms at 1200 bit/s.
    QVERIFY(exchange(QStringLiteral("t.modbus = 'rtu'; t.baudRate = 1200; t.timeoutRead = 1000; t.timePacket = 200;"
                                    "t.writeArray = bytes('%1')").arg(request)));
    QTEST(m_post.run(QStringLiteral("t.error")).toInt32(), "error");
    QTEST(m_post.text(QStringLiteral("hexOf(t.readByteArray)")), "reply");
    QTEST(m_post.run(QStringLiteral("t.crc16()")).toBool(), "crc");
}

void tst_SerialTasks::intDevice()
{
    m_device->setResponder(DeviceModels::intDevice);
    QVERIFY(exchange(QStringLiteral("t.modbus = 'int'; t.writeArray = [1, 2, 3]")));
    QCOMPARE(m_post.run(QStringLiteral("t.error")).toInt32(), 0);
    QCOMPARE(m_post.text(QStringLiteral("hexOf(t.readByteArray)")), QStringLiteral("0501020304050a0b"));
    // The script never set this count. The protocol works the length out from the reply and leaves
    // it in the task: 8, the size of the whole frame compared above.
    QCOMPARE(m_post.run(QStringLiteral("t.cntBytesToRead")).toInt32(), 8);
}

void tst_SerialTasks::kkmShtrix2()
{
    m_device->setResponder(DeviceModels::kkmShtrix2);
    QVERIFY(exchange(QStringLiteral("t.modbus = 'kkm_shtr2'; t.writeArray = [0x10]")));
    QCOMPARE(m_post.run(QStringLiteral("t.error")).toInt32(), 0);
    // Only the first three bytes are compared; the rest of the reply is left unchecked.
    QCOMPARE(m_post.text(QStringLiteral("hexOf(t.readByteArray).substr(0, 6)")), QStringLiteral("108f00"));
    QCOMPARE(m_post.run(QStringLiteral("t.num_packet")).toInt32(), 1);
    // 16 is 0x10, the command byte the script asked to send.
    QCOMPARE(m_post.run(QStringLiteral("t.cmd_packet")).toInt32(), 16);
    // The request reads back as the script wrote it: what the protocol adds for the line does not
    // leak into writeArray.
    QCOMPARE(m_post.text(QStringLiteral("hexOf(t.writeArray)")), QStringLiteral("10"));
    // exchange() builds a new task object, yet the packet number goes on from 1 to 2, so the count
    // is kept outside the single task.
    QVERIFY(exchange(QStringLiteral("t.modbus = 'kkm_shtr2'; t.writeArray = [0x10]")));
    QCOMPARE(m_post.run(QStringLiteral("t.num_packet")).toInt32(), 2);
}

// A script busy between its perform and its wait (a slow handler, a loaded
// machine) finds the exchange over: the wait ends at once with it, and the
// performed signal follows for the end nobody was waiting for. Once told,
// the task waits again only for a new exchange.
void tst_SerialTasks::waiterTakesTheCompletion_data()
{
    // `between` is script text placed between perform() and the wait; `told` is how many times
    // `performed` must fire.
    QTest::addColumn<QString>("between");
    QTest::addColumn<int>("told");
    // The wait is already running when the exchange ends, so it takes the completion and the
    // signal stays away.
    QTest::newRow("waiting before the end") << "" << 0;
    // The loop blocks the script for 1000 ms, well past a four-byte exchange, so the task ends
    // with nobody waiting and the signal is still owed.
    QTest::newRow("coming after the end") << "var busy = Date.now(); while (Date.now() - busy < 1000) {}" << 1;
}

void tst_SerialTasks::waiterTakesTheCompletion()
{
    QFETCH(QString, between);
    QFETCH(int, told);
    m_device->setResponder([](const QByteArray&) { return QByteArrayList{"pong"}; });
    // perform(), the gap and the wait sit in one run() call, so the test's own event processing
    // cannot slip in between and deliver the signal early.
    m_post.run(QStringLiteral("var t = new SerialTaskWrap(); t.portName = path; t.writeString = 'ping';"
                              "t.cntBytesToRead = 4; t.timeoutRead = 2000; var n = 0;"
                              "t.performed.connect(function () { ++n; });"
                              "t.perform(); %1; var got = t.waitForReadyRead(3000);").arg(between));
    QCOMPARE(m_post.run(QStringLiteral("got")).toBool(), true);
    QCOMPARE(m_post.text(QStringLiteral("t.readString")), QStringLiteral("pong"));
    QCOMPARE(m_post.run(QStringLiteral("t.error")).toInt32(), 0);
    // Lets an already posted signal arrive. Without this, a count of 0 in the first row could just
    // mean that the signal had not been delivered yet.
    QCoreApplication::processEvents();
    if (told)
        QVERIFY(m_post.waitFor(QStringLiteral("n > 0")));
    QTEST(m_post.run(QStringLiteral("n")).toInt32(), "told");
    // The completion was taken once and no new perform() followed, so the wait returns false
    // instead of reporting the old exchange again.
    QCOMPARE(m_post.run(QStringLiteral("t.waitForReadyRead(50)")).toBool(), false);
}

void tst_SerialTasks::emptyRequestIsNotSent()
{
    // With no set-up the task has nothing to write. It is still accepted, and the failure comes
    // through `performed` like any other outcome, with -9 and nothing sent to the device.
    QVERIFY(exchange(QString()));
    QCOMPARE(m_post.run(QStringLiteral("t.error")).toInt32(), -9);
    QCOMPARE(m_post.text(QStringLiteral("t.errorString")), QStringLiteral("нет данных для записи"));
    QVERIFY(m_device->requests().isEmpty());
}

void tst_SerialTasks::priorityOrder()
{
    // The first request holds the device for 150 ms, which gives the next four tasks time to pile
    // up in the queue, where priority can decide.
    m_device->setResponder([](const QByteArray& request) {
        if (request == "busy")
            QThread::msleep(150);
        return QByteArrayList{request};
    });
    m_post.run(QStringLiteral(
        "var finished = 0;\n"
        "function task(text, priority) {\n"
        "    var t = new SerialTaskWrap(); t.portName = path; t.writeString = text; t.priority = priority;\n"
        "    t.cntBytesToRead = text.length; t.timeoutRead = 1000;\n"
        "    t.performed.connect(function () { ++finished; }); t.perform(); return t;\n"
        "}\n"
        "var all = [task('busy', 0)];\n"));
    // Waits until the device has the first request. If the others were added earlier, they could
    // be sorted together with it.
    QTRY_COMPARE(m_device->requests().size(), 1);
    m_post.run(QStringLiteral("all.push(task('a', 5), task('b', 1), task('c', 5), task('d', 9)); all[1].tasksSize()"));
    QVERIFY(m_post.waitFor(QStringLiteral("finished == 5")));
    // Higher numbers go first: d with 9, then a and c with 5, then b with 1. Equal priorities keep
    // the order of arrival, so a precedes c.
    QCOMPARE(m_device->requests(), (QByteArrayList{"busy", "d", "a", "c", "b"}));
}

void tst_SerialTasks::fullQueueDropsTheLast()
{
    // The 300 ms hold has to outlast the loop that fills the queue; otherwise tasks would leave
    // while others are still being added and the counts below would not hold.
    m_device->setResponder([](const QByteArray& request) {
        if (request == "busy")
            QThread::msleep(300);
        return QByteArrayList{request};
    });
    // The outcome is kept as a list per task, so a second `performed` for the same task would show
    // as "-5,-5" instead of going unnoticed.
    m_post.run(QStringLiteral(
        "var errors = {};\n"
        "function task(text, priority) {\n"
        "    var t = new SerialTaskWrap(); t.portName = path; t.writeString = text; t.priority = priority;\n"
        "    t.cntBytesToRead = text.length; t.timeoutRead = 3000; t.baudRate = 115200; t.silence = 2;\n"
        "    t.performed.connect(function () { errors[text] = (errors[text] || []).concat([t.error]); });\n"
        "    t.perform(); return t;\n"
        "}\n"
        "var all = [task('busy', 0)];\n"));
    QTRY_COMPARE(m_device->requests().size(), 1);
    // Fills the queue to 256: w0 to w254 with priority 3 and w255 with 0. The task on the line no
    // longer counts. `late`, with priority 1, sorts behind the 3s but ahead of w255, so the
    // newcomer gets in and w255 falls off the end.
    m_post.run(QStringLiteral("for (var i = 0; i < 256; ++i) all.push(task('w' + i, i == 255 ? 0 : 3));"
                              "var size = all[1].tasksSize(); all.push(task('late', 1));"));
    QCOMPARE(m_post.run(QStringLiteral("size")).toInt32(), 256);
    // Still 256 after the 257th task: one came in and one was dropped.
    QCOMPARE(m_post.run(QStringLiteral("all[1].tasksSize()")).toInt32(), 256);
    QVERIFY(m_post.waitFor(QStringLiteral("errors['w255'] !== undefined")));
    QCOMPARE(m_post.text(QStringLiteral("errors['w255'].join()")), QStringLiteral("-5"));
    // The long limit is needed because 255 tasks of higher priority are exchanged before this one.
    QVERIFY(m_post.waitFor(QStringLiteral("errors['late'] !== undefined"), 20000));
    QCOMPARE(m_post.text(QStringLiteral("errors['late'].join()")), QStringLiteral("0"));
    // Being last also proves that the dropped w255 was never sent.
    QCOMPARE(m_device->requests().last(), QByteArray("late"));
}

void tst_SerialTasks::portHeldByDirectPort()
{
    m_post.markLog();
    // exchange() does not fit here, since it takes a refused perform() for a failure. Here the
    // refusal is the expected result: false is returned, and `performed` still fires once with the
    // error set.
    m_post.run(QStringLiteral("var s = new Serial('holder'); s.open(path); var n = 0;"
                              "var t = new SerialTaskWrap(); t.portName = path; t.writeString = 'x';"
                              "t.performed.connect(function () { ++n; }); var accepted = t.perform();"));
    QCOMPARE(m_post.run(QStringLiteral("accepted")).toBool(), false);
    QCOMPARE(m_post.run(QStringLiteral("n")).toInt32(), 1);
    QCOMPARE(m_post.run(QStringLiteral("t.error")).toInt32(), -1);
    QCOMPARE(m_post.run(QStringLiteral("t.status")).toInt32(), -2);
    QVERIFY(m_post.logSince().contains(QStringLiteral("порт %1 уже открыт в монопольном режиме").arg(m_device->path())));
    m_post.run(QStringLiteral("s.close()"));
}

void tst_SerialTasks::prewriteHandlerChangesTheRequest()
{
    // The count of 6 fits `second`, not the five letters of `first`. The device echoes what it
    // received, so both the request and the reply show that the handler's text was the one
    // written.
    QVERIFY(exchange(QStringLiteral("t.writeString = 'first'; t.cntBytesToRead = 6; t.prewriteLock = true;"
                                    "t.prewrited.connect(function () { t.writeString = 'second'; })")));
    QCOMPARE(m_device->requests().value(0), QByteArray("second"));
    QCOMPARE(m_post.text(QStringLiteral("t.readString")), QStringLiteral("second"));
}

void tst_SerialTasks::frozenPortHandsTasksBack()
{
    // The freeze is set before perform(), so the task meets a frozen port. `frozen` reports the
    // milliseconds left, which is above 0 and at most the 200 asked for. `events` is not declared
    // in this script and must already exist in the post.
    QVERIFY(exchange(QStringLiteral("t.writeString = 'x'; t.cntBytesToRead = 1; t.froze(200);"
                                    "t.frozen.connect(function (ms) { events.push(ms); })")));
    QVERIFY(m_post.run(QStringLiteral("events.length > 0 && events[0] > 0 && events[0] <= 200")).toBool());
    // The freeze only delays the task: it ends without error, and by then no freeze time is left.
    QCOMPARE(m_post.run(QStringLiteral("t.error")).toInt32(), 0);
    QCOMPARE(m_post.run(QStringLiteral("t.isFroze")).toInt32(), 0);
}

void tst_SerialTasks::cancellingTheCurrentTaskAbortsTheOthers()
{
    // A silent device keeps the first task reading for up to 3000 ms, so it is still the current
    // one when it is cancelled.
    m_device->setResponder([](const QByteArray&) { return QByteArrayList(); });
    m_post.run(QStringLiteral(
        "var outcome = {};\n"
        "function task(text) {\n"
        "    var t = new SerialTaskWrap(); t.portName = path; t.writeString = text; t.timeoutRead = 3000;\n"
        "    t.performed.connect(function () { outcome[text] = t.error; }); t.perform(); return t;\n"
        "}\n"
        "var first = task('first'); var second = task('second');\n"));
    // One request at the device means the first task is on the line and the second still waits in
    // the queue.
    QTRY_COMPARE(m_device->requests().size(), 1);
    m_post.run(QStringLiteral("first.perform_cancel()"));
    QVERIFY(m_post.waitFor(QStringLiteral("outcome.second !== undefined")));
    // The waiting task is told with -10, while the cancelled one has had no `performed` at this
    // point.
    QCOMPARE(m_post.run(QStringLiteral("outcome.second")).toInt32(), -10);
    QCOMPARE(m_post.run(QStringLiteral("outcome.first === undefined")).toBool(), true);
}

void tst_SerialTasks::missingDeviceEndsWithOpenError()
{
    m_post.markLog();
    // exchange() takes the port name from this variable. Unlike a port held by a direct object, a
    // missing device does not make perform() refuse: the task is accepted, and the open error
    // arrives with `performed`.
    m_post.run(QStringLiteral("path = '/dev/nonexistent-tty'"));
    QVERIFY(exchange(QStringLiteral("t.writeString = 'x'")));
    QCOMPARE(m_post.run(QStringLiteral("t.error")).toInt32(), -1);
    QVERIFY(m_post.logSince().contains(QStringLiteral("порт не открыт")));
}

// A device that answers each request 250 ms late, past the 150 ms the
// first two tasks wait: whatever a task holds in the end is a piece of its
// own reply, never another request's, and the third, which waits long
// enough, gets its own reply whole.
void tst_SerialTasks::lateReplyIsDropped()
{
    PtyDevice device([](const QByteArray& request) {
        QThread::msleep(250);
        return DeviceModels::modbusRtu(request, DeviceModels::Rtu::Good);
    }, PtyDevice::Timing::Own);
    QVERIFY(device.isValid());
    // Installed before the first task starts, so that no trace line of the exchanges is missed.
    TraceLines trace;
    m_post.run(QStringLiteral(
        "var ended = 0;\n"
        "function task(request, timeout) {\n"
        "    var t = new SerialTaskWrap(); t.portName = '%1'; t.modbus = 'rtu'; t.debug = true;\n"
        "    t.timeoutRead = timeout; t.timePacket = 100; t.writeArray = bytes(request);\n"
        "    t.performed.connect(function () { ++ended; }); t.perform(); return t;\n"
        "}\n"
        "var all = [];\n").arg(device.path()));
    // Matched to requests for 1, 2 and 3 registers, whose replies are 7, 9 and 11 bytes long. The
    // first task gives up at 150 ms, but its reply leaves the device only after 250 ms, when a
    // later task may already own the line.
    const int waits[] = {150, 150, 1000};
    for (int registers = 1; registers <= 3; ++registers)
        m_post.run(QStringLiteral("all.push(task('%1', %2))")
                       .arg(QString::fromLatin1(DeviceModels::readRegisters(1, registers).toHex()))
                       .arg(waits[registers - 1]));
    QVERIFY(m_post.waitFor(QStringLiteral("ended == 3"), 10000));
    bool late = false;
    for (int registers = 1; registers <= 3; ++registers) {
        const QString task = QStringLiteral("all[%1]").arg(registers - 1);
        const QString own = QString::fromLatin1(
            DeviceModels::modbusRtu(DeviceModels::readRegisters(1, registers), DeviceModels::Rtu::Good).join().toHex());
        const QString held = m_post.text(QStringLiteral("hexOf(%1.readByteArray)").arg(task));
        const int error = m_post.run(task + QStringLiteral(".error")).toInt32();
        // An empty result passes too, since a task that timed out may hold nothing. The replies
        // share their first two bytes but differ in the third, the byte count of 2, 4 or 6, so
        // three bytes of a foreign reply are enough to fail.
        QVERIFY2(own.startsWith(held), qPrintable(QStringLiteral("task %1 (error %2) holds %3").arg(registers).arg(error).arg(held)));
        // The trace is demanded only if some task really ended empty-handed, because timing on a
        // loaded machine may turn out differently.
        late = late || (error == -7 && held.isEmpty());
        if (registers == 3) {
            QCOMPARE(error, 0);
            QCOMPARE(held, own);
        }
    }
    // One request per task: a timeout does not make a task send again.
    QCOMPARE(device.requests().size(), 3);
    // A reply that came after its task had given up was seen and dropped.
    if (late)
        QVERIFY(!TraceLines::lines().filter(QStringLiteral("drop stale=")).isEmpty());
}

void tst_SerialTasks::foreignReplyIsSkipped_data()
{
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<int>("firstMode");
    QTest::addColumn<QByteArray>("second");
    // The second request is the same in each row, two registers of unit 1 with a 9-byte reply, and
    // the rows vary how the reply before it differs.
    const QByteArray twoOfOne = DeviceModels::readRegisters(1, 2);
    QTest::newRow("fewer registers") << DeviceModels::readRegisters(1, 1) << int(DeviceModels::Rtu::Good) << twoOfOne;
    QTest::newRow("more registers") << DeviceModels::readRegisters(1, 3) << int(DeviceModels::Rtu::Good) << twoOfOne;
    // Same length and function as the awaited reply, so only the first byte, the address, gives it
    // away.
    QTest::newRow("another address") << DeviceModels::readRegisters(2, 2) << int(DeviceModels::Rtu::Good) << twoOfOne;
    // The exception starts with 01 86 because the first request used function 6. The task waits
    // for function 3, so it must not take this code as its own error.
    QTest::newRow("exception to another function") << QByteArray::fromHex("010600010003980b")
                                                   << int(DeviceModels::Rtu::Exception) << twoOfOne;
}

// The device answers the first request only when the second has come, and
// then at once, before its answer to the second: a late reply that lands
// after the next request went out.
void tst_SerialTasks::foreignReplyIsSkipped()
{
    QFETCH(QByteArray, first);
    QFETCH(int, firstMode);
    QFETCH(QByteArray, second);
    m_device->gapMs = 1;
    m_device->setResponder([first, firstMode](const QByteArray& request) {
        if (request == first)
            return QByteArrayList();
        // The late reply is joined into one piece and put ahead of the true one, so the second
        // task meets foreign bytes first and has to find its own frame behind them.
        return QByteArrayList{DeviceModels::modbusRtu(first, DeviceModels::Rtu(firstMode)).join()}
               + DeviceModels::modbusRtu(request, DeviceModels::Rtu::Good);
    });
    TraceLines trace;
    m_post.run(QStringLiteral(
        "var ended = 0;\n"
        "function task(request, timeout) {\n"
        "    var t = new SerialTaskWrap(); t.portName = path; t.modbus = 'rtu'; t.debug = true;\n"
        "    t.timeoutRead = timeout; t.timePacket = 200; t.writeArray = bytes(request);\n"
        "    t.performed.connect(function () { ++ended; }); t.perform(); return t;\n"
        "}\n"
        "var late = task('%1', 50), own = task('%2', 3000);\n")
                   .arg(QString::fromLatin1(first.toHex()), QString::fromLatin1(second.toHex())));
    QVERIFY(m_post.waitFor(QStringLiteral("ended == 2"), 10000));
    // The late reply does not revive the first task: it keeps its timeout error.
    QCOMPARE(m_post.run(QStringLiteral("late.error")).toInt32(), -7);
    QCOMPARE(m_post.run(QStringLiteral("own.error")).toInt32(), 0);
    QCOMPARE(m_post.text(QStringLiteral("hexOf(own.readByteArray)")),
             QString::fromLatin1(DeviceModels::modbusRtu(second, DeviceModels::Rtu::Good).join().toHex()));
    // The right result alone does not show how it came about; the trace confirms that a foreign
    // frame was seen and skipped.
    QVERIFY(!TraceLines::lines().filter(QStringLiteral("drop foreign=")).isEmpty());
}

// The test class has Q_OBJECT inside a .cpp, so its moc output must be included here, after the
// class definition.
VORN_POST_TEST_MAIN(tst_SerialTasks)
#include "tst_serialtasks.moc"
