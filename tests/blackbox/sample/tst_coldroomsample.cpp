#include <QtTest>

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtSql/QSqlDatabase>
#include <QtSql/QSqlQuery>

#include <atomic>
#include <csignal>
#include <thread>

#include "coldroomcontroller.h"
#include "freetcpport.h"
#include "pageprobe.h"
#include "pgtestcluster.h"
#include "sampletree.h"
#include "testcertificates.h"

// The sample installation's cold-room post as a user runs it, in the real
// service beside the other sample posts: its controller is a TCP server of
// the test's own on a port the test holds, which goes down, falls silent and
// comes back; its readings go to SQLite (and to a private PostgreSQL
// cluster), its page is opened over HTTPS in headless Chromium, and the
// service is stopped while inserts wait for a database the test holds
// locked.
class tst_ColdRoomSample : public QObject
{
    Q_OBJECT
private slots:
    void readingsReachEveryAnswer();
    void controllerRestarts();
    void silentControllerIsLeft();
    void stopWritesQueuedReadings();
    void pageShowsTheFeedOverWss();
    void readingsInPostgres();
};

namespace {

constexpr int kWaitMs = 20000;

struct Answer
{
    int status = 0;
    QJsonObject json;
};

Answer ask(SampleTree& sample, const QString& target)
{
    const QByteArray answer = sample.tree().get(target);
    static const QRegularExpression statusLine(QStringLiteral("^HTTP/1\\.1 (\\d{3}) "));
    return {statusLine.match(QString::fromLatin1(answer.left(32))).captured(1).toInt(),
            QJsonDocument::fromJson(ServiceTree::bodyOf(answer)).object()};
}

QJsonObject state(SampleTree& sample)
{
    return ask(sample, QStringLiteral("/coldroom/")).json;
}

// A controller of the test's own on a port the test holds, and the sample
// with the cold-room post on it, polling five times a second and trying
// again at least every second.
struct ColdRoom
{
    const FreeTcpPort port;
    ColdRoomController controller;
    SampleTree sample;

    // Served, and the controller connected.
    bool serve(SampleTree::Settings settings = {}, const QStringList& args = {});
    QString upLine() const { return QStringLiteral("контроллер 127.0.0.1:%1 на связи").arg(port.port()); }
    // The line of a link made again: it names the time without one.
    QString upAgainLine() const { return upLine() + QStringLiteral(", связи не было \\d+ мс"); }
};

// The condition, with the host's output printed when it does not hold.
bool shown(SampleTree& sample, bool holds)
{
    if (!holds)
        qInfo().noquote() << sample.tree().output();
    return holds;
}

bool ColdRoom::serve(SampleTree::Settings settings, const QStringList& args)
{
    settings.insert(QStringLiteral("controller/port"), QString::number(port.port()));
    settings.insert(QStringLiteral("controller/pollMs"), QStringLiteral("200"));
    settings.insert(QStringLiteral("controller/retryMaxMs"), QStringLiteral("1000"));
    const bool served = controller.start(port.port())
        && sample.prepare({{QStringLiteral("coldroom"), settings},
                           {QStringLiteral("modbus"), {{QStringLiteral("push/port"), QStringLiteral("0")}}}})
        && sample.serve(args) && sample.tree().waitFor(upLine());
    return shown(sample, served);
}

// Holds the database locked from a thread of its own until the host's log
// shows the text: the test's own thread waits for the host to stop.
class DatabaseLock
{
public:
    DatabaseLock(const QString& database, const QString& logFolder, const QString& releaseOn)
        : m_worker([this, database, logFolder, releaseOn] { hold(database, logFolder, releaseOn); })
    {
    }
    ~DatabaseLock() { m_worker.join(); }
    bool waitLocked() const
    {
        return QTest::qWaitFor([this] { return m_state.load() != State::Opening; }, kWaitMs)
               && m_state.load() != State::Failed;
    }
    bool released() const { return m_state.load() == State::Released; }

private:
    enum class State { Opening, Locked, Released, Failed };

    static bool logShows(const QString& folder, const QString& text)
    {
        QDirIterator files(folder, {QStringLiteral("*.txt")}, QDir::Files);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(text))
                return true;
        }
        return false;
    }

    void hold(const QString& database, const QString& logFolder, const QString& releaseOn)
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lock"));
            db.setDatabaseName(database);
            QSqlQuery lock(db);
            if (!db.open() || !lock.exec(QStringLiteral("BEGIN EXCLUSIVE"))) {
                m_state.store(State::Failed);
                return;
            }
            m_state.store(State::Locked);
            QElapsedTimer clock;
            clock.start();
            while (!logShows(logFolder, releaseOn) && clock.elapsed() < kWaitMs)
                QThread::msleep(20);
            lock.exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("lock"));
        m_state.store(State::Released);
    }

    std::atomic<State> m_state {State::Opening};
    std::thread m_worker;
};

} // namespace

// A reading asked for now, the newest of the database and the thread's
// statistics: each answered later, from a reply or a callback.
void tst_ColdRoomSample::readingsReachEveryAnswer()
{
    ColdRoom room;
    SampleTree& sample = room.sample;
    QVERIFY(room.serve());
    QTRY_VERIFY_WITH_TIMEOUT(state(sample).value(QStringLiteral("taken")).toInt() >= 3
                                 && state(sample).value(QStringLiteral("queued")).toInt() == 0,
                             kWaitMs);

    const Answer now = ask(sample, QStringLiteral("/coldroom/now"));
    QCOMPARE(now.status, 200);
    QVERIFY2(QString::number(now.json.value(QStringLiteral("temperature")).toDouble()).startsWith(QLatin1String("-18.")),
             QJsonDocument(now.json).toJson());
    QCOMPARE(now.json.value(QStringLiteral("door")).toBool(), false);

    const Answer history = ask(sample, QStringLiteral("/coldroom/history?n=2"));
    QCOMPARE(history.status, 200);
    const QJsonArray readings = history.json.value(QStringLiteral("readings")).toArray();
    QCOMPARE(readings.size(), 2);
    QVERIFY(readings.at(0).toObject().value(QStringLiteral("time")).toDouble()
            >= readings.at(1).toObject().value(QStringLiteral("time")).toDouble());
    QCOMPARE(ask(sample, QStringLiteral("/coldroom/history?n=0")).status, 400);

    const Answer stats = ask(sample, QStringLiteral("/coldroom/stats"));
    QCOMPARE(stats.status, 200);
    QVERIFY(stats.json.value(QStringLiteral("count")).toInt() >= 3);
    QVERIFY(stats.json.value(QStringLiteral("min")).toDouble() <= stats.json.value(QStringLiteral("mean")).toDouble());
    QVERIFY(stats.json.value(QStringLiteral("mean")).toDouble() <= stats.json.value(QStringLiteral("max")).toDouble());
    // Every reading is below the alarm's -15 °C.
    QCOMPARE(stats.json.value(QStringLiteral("aboveMs")).toInt(), 0);
    QVERIFY(sample.tree().stop(SIGTERM));
}

// The controller goes away and comes back: the post says why it cannot
// answer, folds its repeated attempts in the log, the other posts answer
// meanwhile, and the readings come again once the controller is back.
void tst_ColdRoomSample::controllerRestarts()
{
    ColdRoom room;
    SampleTree& sample = room.sample;
    sample.setServerAttribute(QStringLiteral("logFilterSec"), QStringLiteral("1"));
    QVERIFY(room.serve());

    room.controller.goDown();
    QVERIFY(sample.tree().waitFor(QStringLiteral("связь с контроллером 127.0.0.1:%1 потеряна").arg(room.port.port())));
    const Answer away = ask(sample, QStringLiteral("/coldroom/now"));
    QCOMPARE(away.status, 503);
    QVERIFY2(away.json.value(QStringLiteral("error")).toString().contains(QStringLiteral("контроллер")),
             QJsonDocument(away.json).toJson());
    QCOMPARE(ask(sample, QStringLiteral("/sample/")).status, 200);
    // Each attempt says the same: the log writes it once, then as a series.
    const QString refused = QStringLiteral("контроллер 127.0.0.1:%1 недоступен: ConnectionRefusedError").arg(room.port.port());
    QVERIFY(shown(sample, sample.tree().waitFor(QRegularExpression::escape(refused)
                                                + QStringLiteral(" \\(серия из \\d+\\)"))));

    const int sentBefore = room.controller.readingsSent();
    QVERIFY(room.controller.comeBack());
    QVERIFY(shown(sample, sample.tree().waitFor(room.upAgainLine())));
    QTRY_VERIFY_WITH_TIMEOUT(room.controller.readingsSent() > sentBefore, kWaitMs);
    QCOMPARE(ask(sample, QStringLiteral("/coldroom/now")).status, 200);
    QVERIFY(sample.tree().stop(SIGTERM));
}

// A controller that keeps its link open but stops answering is dropped
// after three polls and connected to again.
void tst_ColdRoomSample::silentControllerIsLeft()
{
    ColdRoom room;
    SampleTree& sample = room.sample;
    QVERIFY(room.serve());
    room.controller.setSilent(true);
    QVERIFY(shown(sample, sample.tree().waitFor(
                              QStringLiteral("контроллер 127.0.0.1:%1 молчит, соединение закрыто").arg(room.port.port()))));
    room.controller.setSilent(false);
    QVERIFY(shown(sample, sample.tree().waitFor(room.upAgainLine())));
    QVERIFY(sample.tree().stop(SIGTERM));
}

// The service stops while inserts wait in the connection's queue for a
// database the test holds locked: the end script's close() runs them all
// once the lock goes, and the database holds every reading taken.
void tst_ColdRoomSample::stopWritesQueuedReadings()
{
    ColdRoom room;
    SampleTree& sample = room.sample;
    QVERIFY(room.serve({{QStringLiteral("storage/busyMs"), QStringLiteral("10000")}}));
    QTRY_VERIFY_WITH_TIMEOUT(state(sample).value(QStringLiteral("taken")).toInt() >= 1, kWaitMs);
    const QString database = sample.path(QStringLiteral("data/coldroom.sqlite"));
    int taken = 0;
    int waiting = 0;
    {
        DatabaseLock lock(database, sample.path(QStringLiteral("logs")), QStringLiteral("ждут записи в базу"));
        QVERIFY(lock.waitLocked());
        QTRY_VERIFY_WITH_TIMEOUT(state(sample).value(QStringLiteral("queued")).toInt() >= 3, kWaitMs);
        QVERIFY(sample.tree().stop(SIGTERM));
        QVERIFY(lock.released());
        const QRegularExpressionMatch counts =
            QRegularExpression(QStringLiteral("показаний принято: (\\d+), ждут записи в базу: (\\d+)"))
                .match(sample.tree().output());
        QVERIFY(shown(sample, counts.hasMatch()));
        taken = counts.captured(1).toInt();
        waiting = counts.captured(2).toInt();
    }
    QVERIFY(waiting >= 2);
    QVERIFY(shown(sample, !sample.tree().output().contains(QStringLiteral("показание не записано"))));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("count"));
        db.setDatabaseName(database);
        QVERIFY(db.open());
        QSqlQuery rows(QStringLiteral("SELECT COUNT(*) FROM readings"), db);
        QVERIFY(rows.next());
        QCOMPARE(rows.value(0).toInt(), taken);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("count"));
}

// The host serves HTTPS with a self-signed pair in etc/ssl under the names
// it looks for; the page, loaded over HTTPS in Chromium, follows the
// readings over the post's feed, which took the same pair for WSS.
void tst_ColdRoomSample::pageShowsTheFeedOverWss()
{
    if (HeadlessChromium::program().isEmpty())
        QSKIP("no Chromium on PATH (scripts/deps.sh installs Debian's chromium)");
    QVERIFY2(TestCertificates::make(), qPrintable(TestCertificates::error()));
    ColdRoom room;
    SampleTree& sample = room.sample;
    ScratchInstall& install = sample.tree().install();
    const auto copy = [&install](const QString& from, const QString& to) {
        QFile file(from);
        return file.open(QIODevice::ReadOnly) && install.writeFile(to, file.readAll());
    };
    QVERIFY(copy(TestCertificates::key(QStringLiteral("self")), QStringLiteral("etc/ssl/vorn.key")));
    QVERIFY(copy(TestCertificates::certificate(QStringLiteral("self")), QStringLiteral("etc/ssl/vorn.crt")));
    QVERIFY(install.writeFile(QStringLiteral("stat/probe.html"), PageProbe::probePage()));
    QVERIFY(room.serve({}, {QStringLiteral("-ps"), QStringLiteral("0")}));
    QVERIFY(sample.tree().httpsPort() != 0);
    QVERIFY(sample.tree().waitFor(QStringLiteral("лента показаний: wss, порт \\d+")));
    QCOMPARE(state(sample).value(QStringLiteral("feed")).toObject().value(QStringLiteral("scheme")).toString(),
             QStringLiteral("wss"));

    PageProbe page;
    QVERIFY(page.watchAt(QStringLiteral("https://127.0.0.1:%1").arg(sample.tree().httpsPort()),
                         QStringLiteral("/coldroom.html"), QStringLiteral("reading"),
                         {QStringLiteral("--ignore-certificate-errors")}));
    // The page asks once over HTTPS; every later change came over the feed.
    const QRegularExpression shown(QStringLiteral("^-18\\.\\d °C, дверь закрыта$"));
    QTRY_VERIFY2_WITH_TIMEOUT(page.shown().filter(shown).size() >= 3,
                              qPrintable(page.shown().join(QLatin1Char('\n')) + page.browserOutput()), kWaitMs);
    QVERIFY(sample.tree().stop(SIGTERM));
}

// The same readings in PostgreSQL: a private cluster on a Unix socket
// that trusts its user, so no password is written anywhere.
void tst_ColdRoomSample::readingsInPostgres()
{
    PgTestCluster cluster;
    if (!cluster.start())
        QSKIP(qPrintable(QStringLiteral("no PostgreSQL cluster: ") + cluster.error()));
    ColdRoom room;
    SampleTree& sample = room.sample;
    QVERIFY(room.serve({{QStringLiteral("storage/driver"), QStringLiteral("QPSQL")},
                        {QStringLiteral("storage/database"), PgTestCluster::database()},
                        {QStringLiteral("storage/host"), cluster.socketDir()},
                        {QStringLiteral("storage/user"), PgTestCluster::user()}}));
    QVERIFY(shown(sample, sample.tree().waitFor(QStringLiteral("показания хранятся в QPSQL postgres"))));
    QTRY_VERIFY_WITH_TIMEOUT(state(sample).value(QStringLiteral("taken")).toInt() >= 3
                                 && state(sample).value(QStringLiteral("queued")).toInt() == 0,
                             kWaitMs);
    const Answer history = ask(sample, QStringLiteral("/coldroom/history?n=3"));
    QVERIFY(shown(sample, history.status == 200));
    QCOMPARE(history.json.value(QStringLiteral("readings")).toArray().size(), 3);
    QVERIFY(sample.tree().stop(SIGTERM));
}

QTEST_GUILESS_MAIN(tst_ColdRoomSample)
#include "tst_coldroomsample.moc"
