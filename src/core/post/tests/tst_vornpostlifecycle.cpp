/*
 * Runs two posts, p1 and p2, through their life inside a server. start() writes p1's end script
 * and starts the server with both, while p2 declares no end handler. A normal stop goes from end()
 * (StopBegun) through finished() (Stopping) to Stopped, after which the server drops the post. The
 * tests call these steps directly or let the event loop carry them on, and follow them through
 * sig_status, the log and guarded pointers that turn null when a post is deleted.
 */
#include <QtTest>

#include "posthost.h"
#include "vornlog.h"
#include "vornstatus.h"

// An object of a plug-in class, known to the post by its class name.
class TestPluginObject : public QObject
{
    Q_OBJECT
};

// Posts made by the server from its configuration: start, messages between
// posts, end with and without post.finished(), halt and reset.
class tst_VornPostLifecycle : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void initHandlerRunsAtStart();
    void garbageTimerRuns();
    void messageToOnePost();
    void broadcastReachesEveryPost();
    void endHandlerFinishes_data();
    void endHandlerFinishes();
    void missingFinishedIsCutOffByTheTimeout();
    void missingEndHandlerFinishesAtOnce_data();
    void missingEndHandlerFinishesAtOnce();
    void secondEndIsRefused();
    void haltWaitsForFinished();
    void pluginObjectsOutliveTheHalt();
    void resetRunsEndWithoutFinishing();
    void processEventsThrowsOnceStopping();

private:
    void start(const QByteArray& p1End);
    VornPost* post(const QString& name) const { return m_host.server ? m_host.server->postByName(name) : nullptr; }

    PostHost m_host;
};

void tst_VornPostLifecycle::init()
{
    setLogThreshold(2);
    // Logs at level -1, so the text is written under the low threshold too. Both posts get the
    // same listener, which shows who received a message and who did not.
    const QByteArray listener = "post.message.connect(function(data, sender) { post.log(-1, post.postName + ' got ' + data + ' from ' + sender); });\n";
    PostHost::writeFile(QStringLiteral("stuff/p1/init.js"), "var started = 'p1';\n" + listener);
    PostHost::writeFile(QStringLiteral("stuff/p2/init.js"), "var started = 'p2';\n" + listener);
    // A post without a declared end handler searches for end.js, so a leftover file would be found
    // and run.
    QFile::remove(PostHost::path(QStringLiteral("stuff/p2/end.js")));
}

void tst_VornPostLifecycle::cleanup()
{
    // A post left waiting for its end handler holds the server's stop.
    if (m_host.server)
        m_host.server->setTimeout_end(1000);
    m_host.stop();
}

void tst_VornPostLifecycle::start(const QByteArray& p1End)
{
    PostHost::writeFile(QStringLiteral("stuff/p1/end.js"), p1End);
    QVERIFY(m_host.startServer("<post objectName='p1' defDirs='stuff@p1'><handlers init='init.js' end='end.js'/></post>"
                               "<post objectName='p2' defDirs='stuff@p2'><handlers init='init.js'/></post>"));
    QVERIFY(post(QStringLiteral("p1")));
    QCOMPARE(post(QStringLiteral("p2"))->objectName(), QStringLiteral("p2"));
    // From here on the log checks see only what the test itself causes, not the start of the two
    // posts.
    m_host.markLog();
}

void tst_VornPostLifecycle::initHandlerRunsAtStart()
{
    start("post.finished();");
    for (const QString& name : {QStringLiteral("p1"), QStringLiteral("p2")}) {
        VornPost* p = post(name);
        QCOMPARE(p->statusInt(), int(VornStatus::Initialized));
        QCOMPARE(p->status(), QStringLiteral("инициализирован"));
        QVERIFY(p->isInitialized());
        QCOMPARE(p->scriptEngine()->evaluate(QStringLiteral("started")).toString(), name);
        QVERIFY(!p->info(QStringLiteral("timeStart")).toString().isEmpty());
    }
}

void tst_VornPostLifecycle::garbageTimerRuns()
{
    start("post.finished();");
    // The timer has to be a direct child of the post; one deeper in the tree would not be found.
    auto* timer = post(QStringLiteral("p1"))->findChild<QTimer*>(QStringLiteral("garbageTimer"), Qt::FindDirectChildrenOnly);
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 60000);
}

void tst_VornPostLifecycle::messageToOnePost()
{
    start("post.finished();");
    post(QStringLiteral("p1"))->scriptEngine()->evaluate(QStringLiteral("post.send_toPost('hello', 'p2')"));
    // The log is read without running the event loop, so the message is delivered before
    // evaluate() returns.
    QVERIFY(m_host.logHas(QStringLiteral("p2 got hello from p1")));
    QVERIFY(!m_host.logHas(QStringLiteral("p1 got hello")));
}

void tst_VornPostLifecycle::broadcastReachesEveryPost()
{
    start("post.finished();");
    // Without a second argument the message goes to both posts, the sender included.
    post(QStringLiteral("p2"))->scriptEngine()->evaluate(QStringLiteral("post.send_toPost('all')"));
    QVERIFY(m_host.logHas(QStringLiteral("p1 got all from p2")));
    QVERIFY(m_host.logHas(QStringLiteral("p2 got all from p2")));
}

void tst_VornPostLifecycle::endHandlerFinishes_data()
{
    QTest::addColumn<QByteArray>("endScript");
    QTest::newRow("finished during the handler") << QByteArray("post.finished();");
    // The handler returns before finished() is called, so the post must stay in StopBegun until
    // the timer fires.
    QTest::newRow("finished later") << QByteArray("server.singleShot(30, function() { post.finished(); });");
}

void tst_VornPostLifecycle::endHandlerFinishes()
{
    QFETCH(QByteArray, endScript);
    start(endScript);
    // The server deletes the post during the wait below, so a plain pointer would dangle. The spy
    // keeps its recorded statuses after the sender is gone.
    QPointer<VornPost> p1 = post(QStringLiteral("p1"));
    QSignalSpy statuses(p1.data(), &VornPost::sig_status);
    p1->end();
    // The first status reported is StopBegun, whether or not the handler has called finished() by
    // then.
    QCOMPARE(statuses.first().first().toInt(), int(VornStatus::StopBegun));
    // The server drops a post on its signalFinished.
    QTRY_VERIFY_WITH_TIMEOUT(p1.isNull(), 2000);
    QList<int> seen;
    for (const QList<QVariant>& args : statuses)
        seen << args.first().toInt();
    // Only the presence of Stopping and the last status are fixed here, not the whole sequence.
    QVERIFY(seen.contains(VornStatus::Stopping));
    QCOMPARE(seen.last(), int(VornStatus::Stopped));
    QVERIFY(m_host.logHas(QStringLiteral("выполнен скрипт end: успеx")));
    QVERIFY(m_host.logHas(QStringLiteral("завершил работу")));
    QVERIFY(!m_host.logHas(QStringLiteral("время ожидания закончено")));
}

void tst_VornPostLifecycle::missingFinishedIsCutOffByTheTimeout()
{
    start("var nothing = 1;");
    // Set before end(), so that this wait uses it. The 3000 ms allowed below leave room for the
    // timeout and the clean-up after it.
    m_host.server->setTimeout_end(1000);
    QPointer<VornPost> p1 = post(QStringLiteral("p1"));
    p1->end();
    // The end script has run but did not call finished(), so the post does not move on to Stopping
    // by itself.
    QCOMPARE(p1->statusInt(), int(VornStatus::StopBegun));
    QCOMPARE(p1->status(), QStringLiteral("начало останова"));
    QTRY_VERIFY_WITH_TIMEOUT(p1.isNull(), 3000);
    const QString log = m_host.logSince();
    QVERIFY(log.contains(QString(130, QLatin1Char('-'))));
    QVERIFY(log.contains(QStringLiteral(" -1 ")));
    QVERIFY(log.contains(QStringLiteral("в финальном скрипте не вызвана функция post.finished();")));
    QVERIFY(log.contains(QStringLiteral("время ожидания закончено. Принудительный останов")));
}

void tst_VornPostLifecycle::missingEndHandlerFinishesAtOnce_data()
{
    QTest::addColumn<int>("threshold");
    QTest::addColumn<bool>("mentioned");
    // The message has level 3: it is dropped at threshold 3 and written at 4, as a level must be
    // below the threshold.
    QTest::newRow("threshold 3") << 3 << false;
    QTest::newRow("threshold 4") << 4 << true;
}

void tst_VornPostLifecycle::missingEndHandlerFinishesAtOnce()
{
    QFETCH(int, threshold);
    QFETCH(bool, mentioned);
    start("post.finished();");
    setLogThreshold(threshold);
    QPointer<VornPost> p2 = post(QStringLiteral("p2"));
    p2->end();
    // With no script to wait for, end() moves on to Stopping in the same call; nobody has to call
    // finished().
    QCOMPARE(p2->statusInt(), int(VornStatus::Stopping));
    QTRY_VERIFY_WITH_TIMEOUT(p2.isNull(), 2000);
    QVERIFY(m_host.logHas(QStringLiteral("не объявлен end в конфигурации поста, будет произведен его поиск")));
    QCOMPARE(m_host.logHas(QStringLiteral("финальный скрипт end.js отсутствует")), mentioned);
}

void tst_VornPostLifecycle::secondEndIsRefused()
{
    start("var waiting = true;");
    VornPost* p1 = post(QStringLiteral("p1"));
    p1->end();
    // The end script does not finish, so the post is still in StopBegun when the second call
    // arrives.
    p1->end();
    QVERIFY(m_host.logHas(QStringLiteral("повторный вызов end(): отмена")));
}

void tst_VornPostLifecycle::haltWaitsForFinished()
{
    start("var waiting = true;");
    VornPost* p1 = post(QStringLiteral("p1"));
    p1->end();
    // Between end() and finished() a halt is refused, since the end handler may still be at work;
    // the status stays StopBegun.
    p1->halt();
    QVERIFY(m_host.logHas(QStringLiteral("повторный вызов halt(): отмена")));
    QCOMPARE(p1->statusInt(), int(VornStatus::StopBegun));
    // Stands in for the call that the end script would make, and opens the way for halt().
    p1->finished();
    QCOMPARE(p1->statusInt(), int(VornStatus::Stopping));
    // Now the halt is carried out within the call. The event loop does not run in this test, so
    // the post object is still there to be questioned.
    p1->halt();
    QCOMPARE(p1->statusInt(), int(VornStatus::Stopped));
    // The engine is gone after the halt. Callers have to expect a null pointer, and
    // info('scripts') answers false instead of a list.
    QVERIFY(!p1->scriptEngine());
    QCOMPARE(p1->info(QStringLiteral("scripts")), QVariant(false));
    QVERIFY(m_host.logHas(QStringLiteral("очистка завершена")));
    m_host.markLog();
    // On a stopped post end() does nothing at all, and does not even log a refusal.
    p1->end();
    QCOMPARE(m_host.logSince(), QString());
}

// Every plug-in object goes to the server, however many the post holds and
// wherever they stand among its children; the post's other objects go.
void tst_VornPostLifecycle::pluginObjectsOutliveTheHalt()
{
    start("var waiting = true;");
    VornPost* p1 = post(QStringLiteral("p1"));
    QList<QPointer<QObject>> others;
    for (int i = 0; i < 3; ++i)
        others << new QObject(p1);
    QList<QPointer<QObject>> plugins;
    // The three plug-ins end up side by side in the child list, behind the plain objects. A walk
    // that took children out of the list while stepping through it would skip the second of them.
    for (int i = 0; i < 3; ++i)
        plugins << new TestPluginObject;
    for (const QPointer<QObject>& plugin : plugins)
        plugin->setParent(p1);
    p1->end();
    p1->finished();
    p1->halt();
    QCOMPARE(p1->statusInt(), int(VornStatus::Stopped));
    for (const QPointer<QObject>& plugin : plugins) {
        QVERIFY(plugin);
        // The cast gives both sides the same pointer type, which QCOMPARE needs.
        QCOMPARE(plugin->parent(), static_cast<QObject*>(m_host.server.data()));
    }
    for (const QPointer<QObject>& other : others)
        QVERIFY(!other);
    // The server is their parent by now. Deleting a QObject takes it out of its parent's child
    // list, so the server will not delete it again.
    qDeleteAll(plugins);
}

void tst_VornPostLifecycle::resetRunsEndWithoutFinishing()
{
    start("post.log(-1, 'end ran'); post.finished();");
    VornPost* p1 = post(QStringLiteral("p1"));
    QSignalSpy statuses(p1, &VornPost::sig_status);
    // One call ends, halts and initializes the post again, and it returns with the post running.
    p1->reset();
    QList<int> seen;
    for (const QList<QVariant>& args : statuses)
        seen << args.first().toInt();
    // The whole sequence is compared. Stopping is absent although the end script calls finished():
    // during a reset that call does not start the normal finish, which would lead to the server
    // dropping the post.
    QCOMPARE(seen, (QList<int>{VornStatus::StopBegun, VornStatus::StopBegun, VornStatus::Stopped,
                          VornStatus::Initializing, VornStatus::Initialized}));
    QVERIFY(m_host.logHas(QStringLiteral("end ran")));
    // The engine is asked for after the reset, since a halt removes the old one; the variable
    // shows that init.js has run in it.
    QCOMPARE(p1->scriptEngine()->evaluate(QStringLiteral("started")).toString(), QStringLiteral("p1"));
}

void tst_VornPostLifecycle::processEventsThrowsOnceStopping()
{
    start("try { post.processEvents(); } catch (e) { post.log(-1, 'pe:' + e.message); }\npost.finished();");
    VornPost* p1 = post(QStringLiteral("p1"));
    // While the post is running the call does not throw but returns false.
    QCOMPARE(p1->scriptEngine()->evaluate(QStringLiteral("post.processEvents(5, true)")).toBool(), false);
    // The end script runs once the status is StopBegun, and there the same call throws. The script
    // catches the error and logs its text, so finished() is still reached.
    p1->end();
    QVERIFY(m_host.logHas(QStringLiteral("pe:Пост приступил к останову.")));
}

VORN_POST_TEST_MAIN(tst_VornPostLifecycle)
#include "tst_vornpostlifecycle.moc"
