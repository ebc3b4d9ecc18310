#include <QtTest>

#include <QJsonArray>
#include <QJsonObject>
#include <QWebSocket>

#include <csignal>
#include <memory>

#include "modbusslaveprocess.h"
#include "pageprobe.h"
#include "ptyline.h"
#include "readingstable.h"
#include "sampletree.h"

// The sample installation as a user runs it, its modbus post pointed at a
// serial line on which Debian's pymodbus plays the device: what the slave
// holds must be what the post stores, answers, pushes and shows on its
// page, through a stopped and restarted slave, bytes of garbage on the line
// and a database another program holds locked.
class tst_ModbusSample : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void readingsFollowTheSlave();
    void historyAnswers_data();
    void historyAnswers();
    void pageShowsPushedReadings();
    void corruptReplyIsNotStored();
    void garbageOnTheLine();
    void slaveStoppedAndRestarted();
    void lockedDatabaseDelaysButLosesNothing();
    void stopStoresThePendingReadings();
    void restartAddsNoRepeatedRow();

private:
    // Serves the installation and connects the test's WebSocket client to
    // the post's push port.
    bool serveAndListen();
    // Sets the next register values on the slave and waits until the post
    // answers them as its latest reading.
    bool holdNext();
    // Locks the table and holds `count` new generations on the slave, each
    // until the post has it pending.
    bool lockAndHold(int count);
    bool latestIs(int generation);
    QJsonObject deviceStatus();
    // Why the table, the pushes and the slave disagree; empty when they agree.
    QString disagreement();
    QString pushDisagreement(const QList<Reading>& rows) const;
    // The registers of a generation the slave held.
    bool wasHeld(const Reading& reading) const;

    std::unique_ptr<PtyLine> m_line;
    std::unique_ptr<ModbusSlaveProcess> m_slave;
    std::unique_ptr<SampleTree> m_sample;
    std::unique_ptr<ReadingsTable> m_table;
    std::unique_ptr<QWebSocket> m_client;
    QList<Reading> m_pushed;
    // The generations the slave has held, in order.
    QList<int> m_held;
};

namespace {

constexpr int kSlave = 7;
constexpr int kWaitMs = 30000;
// The post keeps this many rows; the test stores more.
constexpr int kKeep = 10;

// Generation g of the registers: every value follows from the first, so a
// stored reading with one changed byte cannot pass for another generation.
QList<int> registersOf(int generation)
{
    return {generation, 40000 + generation, (generation * 977) & 0xFFFF, 65535 - generation};
}

} // namespace

void tst_ModbusSample::initTestCase()
{
    if (ModbusSlaveProcess::python().isEmpty())
        QSKIP("no pymodbus for /usr/bin/python3 (scripts/deps.sh installs python3-pymodbus)");
    if (HeadlessChromium::program().isEmpty())
        QSKIP("no Chromium on PATH (scripts/deps.sh installs Debian's chromium)");
    m_line = std::make_unique<PtyLine>();
    QVERIFY(m_line->isValid());
    m_slave = std::make_unique<ModbusSlaveProcess>();
    m_held << 1;
    QVERIFY2(m_slave->start(m_line->devicePath(), kSlave, registersOf(1)), qPrintable(m_slave->output()));

    m_sample = std::make_unique<SampleTree>();
    // A generous reply time-out: a slave slowed by a loaded machine answers
    // late rather than not at all.
    QVERIFY(m_sample->prepare({{QStringLiteral("device/port"), m_line->hostPath()},
                               {QStringLiteral("device/slave"), QString::number(kSlave)},
                               {QStringLiteral("device/pollMs"), QStringLiteral("100")},
                               {QStringLiteral("device/timeoutMs"), QStringLiteral("1500")},
                               {QStringLiteral("storage/busyMs"), QStringLiteral("100")},
                               {QStringLiteral("storage/keep"), QString::number(kKeep)},
                               {QStringLiteral("push/port"), QStringLiteral("0")}}));
    QVERIFY(m_sample->tree().install().writeFile(QStringLiteral("stat/probe.html"), PageProbe::probePage()));
    m_client = std::make_unique<QWebSocket>();
    connect(m_client.get(), &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        if (message.value(QStringLiteral("type")) == QLatin1String("reading"))
            m_pushed << Reading::fromJson(message.value(QStringLiteral("reading")).toObject());
    });
    QVERIFY2(serveAndListen(), qPrintable(m_sample->tree().output()));
    m_table = std::make_unique<ReadingsTable>(m_sample->path(QStringLiteral("data/modbus.sqlite")));
    QTRY_VERIFY_WITH_TIMEOUT(latestIs(1), kWaitMs);
}

void tst_ModbusSample::cleanupTestCase()
{
    m_client.reset();
    if (m_sample) {
        QVERIFY(m_sample->tree().stop(SIGTERM));
        QVERIFY2(m_sample->tree().output().contains(QStringLiteral("пост modbus завершает работу")),
                 qPrintable(m_sample->tree().output()));
    }
    m_table.reset();
    m_sample.reset();
    m_slave.reset();
}

// The pushes are checked from the client's connection on.
bool tst_ModbusSample::serveAndListen()
{
    // Pushes of a host that stopped may still wait in the old link: they
    // would pass for pushes of the new host.
    m_client->abort();
    m_pushed.clear();
    if (!m_sample->serve()
        || !m_sample->tree().waitFor(QStringLiteral("показания отправляются по WebSocket на порт \\d+")))
        return false;
    QSignalSpy connected(m_client.get(), &QWebSocket::connected);
    const int port = deviceStatus().value(QStringLiteral("pushPort")).toInt();
    m_client->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
    return connected.wait(kWaitMs);
}

bool tst_ModbusSample::holdNext()
{
    const int generation = m_held.last() + 1;
    if (!m_slave->hold(registersOf(generation)))
        return false;
    m_held << generation;
    return QTest::qWaitFor([this, generation] { return latestIs(generation); }, kWaitMs);
}

bool tst_ModbusSample::lockAndHold(int count)
{
    if (!m_table->lock())
        return false;
    for (int i = 0; i < count; ++i) {
        const int generation = m_held.last() + 1;
        if (!m_slave->hold(registersOf(generation)))
            return false;
        m_held << generation;
        const int pending = i + 1;
        if (!QTest::qWaitFor([this, pending] { return deviceStatus().value(QStringLiteral("pending")).toInt() == pending; },
                             kWaitMs))
            return false;
    }
    return true;
}

bool tst_ModbusSample::latestIs(int generation)
{
    const QJsonObject latest = m_sample->json(QStringLiteral("/modbus/latest")).object();
    return Reading::fromJson(latest).registers == registersOf(generation);
}

QJsonObject tst_ModbusSample::deviceStatus()
{
    return m_sample->json(QStringLiteral("/modbus/")).object();
}

bool tst_ModbusSample::wasHeld(const Reading& reading) const
{
    const int generation = reading.registers.value(0);
    return reading.registers == registersOf(generation) && m_held.contains(generation);
}

QString tst_ModbusSample::disagreement()
{
    const QList<Reading> rows = m_table->rows();
    if (rows.isEmpty())
        return QStringLiteral("no rows: ") + m_table->lastError();
    if (rows.size() > kKeep || rows.last().id - rows.first().id != rows.size() - 1)
        return QStringLiteral("rows %1 to %2 kept of %3").arg(rows.first().id).arg(rows.last().id).arg(kKeep);
    int previous = 0;
    for (const Reading& row : rows) {
        if (!wasHeld(row))
            return QStringLiteral("row %1 holds %2, never held")
                .arg(row.id)
                .arg(ModbusSlaveProcess::lineOf(row.registers));
        if (row.registers.value(0) <= previous)
            return QStringLiteral("row %1 repeats or goes back to %2").arg(row.id).arg(row.registers.value(0));
        previous = row.registers.value(0);
    }
    return pushDisagreement(rows);
}

// Every push not deleted for age is a stored row, and every row stored
// since the client connected was pushed.
QString tst_ModbusSample::pushDisagreement(const QList<Reading>& rows) const
{
    for (const Reading& pushed : m_pushed) {
        if (!wasHeld(pushed) || (pushed.id >= rows.first().id && !rows.contains(pushed)))
            return QStringLiteral("pushed reading %1 (%2) is not stored or never held")
                .arg(pushed.id)
                .arg(ModbusSlaveProcess::lineOf(pushed.registers));
    }
    const qint64 firstPushed = m_pushed.isEmpty() ? rows.last().id + 1 : m_pushed.first().id;
    for (const Reading& row : rows) {
        if (row.id >= firstPushed && !m_pushed.contains(row))
            return QStringLiteral("row %1 was not pushed").arg(row.id);
    }
    return QString();
}

void tst_ModbusSample::readingsFollowTheSlave()
{
    for (int i = 0; i < 4; ++i)
        QVERIFY2(holdNext(), qPrintable(m_slave->output().right(500)));
    QTRY_COMPARE_WITH_TIMEOUT(disagreement(), QString(), kWaitMs);
    QCOMPARE(deviceStatus().value(QStringLiteral("online")).toBool(), true);
    QTRY_COMPARE(deviceStatus().value(QStringLiteral("pending")).toInt(), 0);
    QVERIFY(!m_pushed.isEmpty());
}

void tst_ModbusSample::historyAnswers_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<int>("count");
    QTest::newRow("default ten") << QString() << 10;
    QTest::newRow("n=3") << QStringLiteral("?n=3") << 3;
    QTest::newRow("n=1000") << QStringLiteral("?n=1000") << 1000;
    QTest::newRow("n=0") << QStringLiteral("?n=0") << -1;
    QTest::newRow("n=1001") << QStringLiteral("?n=1001") << -1;
    QTest::newRow("n=-1") << QStringLiteral("?n=-1") << -1;
    QTest::newRow("n with SQL") << QStringLiteral("?n=1%3Bdelete%20from%20readings") << -1;
}

// The newest rows first, as many as asked and stored; a bad n is refused.
void tst_ModbusSample::historyAnswers()
{
    QFETCH(QString, query);
    QFETCH(int, count);
    while (m_held.size() < kKeep + 2)
        QVERIFY(holdNext());
    QTRY_COMPARE_WITH_TIMEOUT(disagreement(), QString(), kWaitMs);
    const QByteArray answer = m_sample->tree().get(QStringLiteral("/modbus/history") + query);
    if (count < 0) {
        QVERIFY2(answer.startsWith("HTTP/1.1 400"), answer.constData());
        QCOMPARE(disagreement(), QString());
        return;
    }
    const QJsonArray history = QJsonDocument::fromJson(ServiceTree::bodyOf(answer)).array();
    QList<Reading> rows = m_table->rows();
    std::reverse(rows.begin(), rows.end());
    rows = rows.mid(0, count);
    QCOMPARE(history.size(), rows.size());
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(Reading::fromJson(history.at(i).toObject()), rows.at(i));
}

void tst_ModbusSample::pageShowsPushedReadings()
{
    PageProbe probe;
    QVERIFY(probe.watch(m_sample->tree().httpPort(), QStringLiteral("/modbus.html"),
                        QStringLiteral("latest-registers")));
    const QString now = ModbusSlaveProcess::lineOf(registersOf(m_held.last()));
    QTRY_VERIFY2_WITH_TIMEOUT(probe.shown().contains(now), qPrintable(probe.shown().join('|') + probe.browserOutput()),
                              kWaitMs);
    // The page does not ask again: what it shows now came over its WebSocket.
    QVERIFY(holdNext());
    const QString next = ModbusSlaveProcess::lineOf(registersOf(m_held.last()));
    QTRY_VERIFY2_WITH_TIMEOUT(probe.shown().contains(next), qPrintable(probe.shown().join('|')), kWaitMs);
}

void tst_ModbusSample::corruptReplyIsNotStored()
{
    const int failures = deviceStatus().value(QStringLiteral("failures")).toInt();
    const int from = m_slave->outputSize();
    QVERIFY(m_slave->corruptNextReply());
    QVERIFY(holdNext());
    QVERIFY(m_slave->waitFor(QStringLiteral("corrupted"), from));
    QTRY_COMPARE_WITH_TIMEOUT(disagreement(), QString(), kWaitMs);
    QTRY_VERIFY(deviceStatus().value(QStringLiteral("failures")).toInt() > failures);
}

// Noise between exchanges: bytes no device sends, and the start of a reply
// that never ends.
void tst_ModbusSample::garbageOnTheLine()
{
    const QByteArray noise[] = {QByteArray(64, '\xFF'), QByteArray::fromHex("0703080000"),
                                QByteArray::fromHex("55aa55aa00ff0703")};
    for (const QByteArray& bytes : noise) {
        m_line->sendToHost(bytes);
        QVERIFY(holdNext());
    }
    QTRY_COMPARE_WITH_TIMEOUT(disagreement(), QString(), kWaitMs);
    QTRY_COMPARE(deviceStatus().value(QStringLiteral("online")).toBool(), true);
}

void tst_ModbusSample::slaveStoppedAndRestarted()
{
    m_slave->kill();
    QTRY_VERIFY_WITH_TIMEOUT(!deviceStatus().value(QStringLiteral("online")).toBool(), kWaitMs);
    QVERIFY(deviceStatus().value(QStringLiteral("problem")).toString().size() > 0);
    // The host goes on serving the other post and the readings it has.
    QVERIFY(m_sample->tree().get(QStringLiteral("/sample/")).startsWith("HTTP/1.1 200"));
    QVERIFY(latestIs(m_held.last()));

    // The device comes back with other values than it had.
    m_held << m_held.last() + 1;
    QVERIFY2(m_slave->start(m_line->devicePath(), kSlave, registersOf(m_held.last())), qPrintable(m_slave->output()));
    QTRY_VERIFY_WITH_TIMEOUT(latestIs(m_held.last()), kWaitMs);
    QCOMPARE(deviceStatus().value(QStringLiteral("online")).toBool(), true);
    QTRY_COMPARE_WITH_TIMEOUT(disagreement(), QString(), kWaitMs);
}

void tst_ModbusSample::lockedDatabaseDelaysButLosesNothing()
{
    const qint64 stored = m_table->rows().last().id;
    QVERIFY2(lockAndHold(2), qPrintable(m_table->lastError()));
    // Reads go on while the file is locked for writing.
    QVERIFY(m_sample->tree().get(QStringLiteral("/modbus/history?n=2")).startsWith("HTTP/1.1 200"));
    QVERIFY(latestIs(m_held.at(m_held.size() - 3)));
    QCOMPARE(m_table->rows().last().id, stored);

    QVERIFY2(m_table->unlock(), qPrintable(m_table->lastError()));
    QTRY_VERIFY_WITH_TIMEOUT(latestIs(m_held.last()), kWaitMs);
    QCOMPARE(m_table->rows().last().id, stored + 2);
    QTRY_COMPARE_WITH_TIMEOUT(disagreement(), QString(), kWaitMs);
    QTRY_COMPARE(deviceStatus().value(QStringLiteral("pending")).toInt(), 0);
}

// SIGTERM while readings wait for a database that was locked until just
// before: the end script stores them before it closes the database.
void tst_ModbusSample::stopStoresThePendingReadings()
{
    const qint64 stored = m_table->rows().last().id;
    QVERIFY2(lockAndHold(2), qPrintable(m_table->lastError()));
    QVERIFY2(m_table->unlock(), qPrintable(m_table->lastError()));
    QVERIFY(m_sample->tree().stop(SIGTERM));
    const QString out = m_sample->tree().output();
    QVERIFY2(!out.contains(QStringLiteral("не записаны в базу")), qPrintable(out.right(3000)));
    const QList<Reading> rows = m_table->rows();
    QCOMPARE(rows.last().id, stored + 2);
    QCOMPARE(rows.last().registers, registersOf(m_held.last()));

    QVERIFY2(serveAndListen(), qPrintable(m_sample->tree().output()));
    QTRY_VERIFY_WITH_TIMEOUT(latestIs(m_held.last()), kWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(disagreement(), QString(), kWaitMs);
}

// The table outlives the host; values that did not change meanwhile are
// not stored again.
void tst_ModbusSample::restartAddsNoRepeatedRow()
{
    const QList<Reading> before = m_table->rows();
    QVERIFY(m_sample->tree().stop(SIGTERM));
    QVERIFY2(serveAndListen(), qPrintable(m_sample->tree().output()));
    QTRY_VERIFY_WITH_TIMEOUT(deviceStatus().value(QStringLiteral("readings")).toInt() >= 3, kWaitMs);
    QTRY_COMPARE(deviceStatus().value(QStringLiteral("pending")).toInt(), 0);
    QCOMPARE(m_table->rows(), before);
    QVERIFY(latestIs(m_held.last()));
    QVERIFY(holdNext());
    QCOMPARE(m_table->rows().last().id, before.last().id + 1);
    QTRY_COMPARE_WITH_TIMEOUT(disagreement(), QString(), kWaitMs);
}

QTEST_GUILESS_MAIN(tst_ModbusSample)
#include "tst_modbussample.moc"
