/*
 * Drives one service with two posts, each talking to its own simulated device. The fixture is
 * built once and shared by the whole class, so lines collected, counters and requests carry over
 * from one test to the next. A test makes a device send or changes its replies, then asks the
 * matching post over HTTP and judges the JSON that the post's script returns. Devices come first,
 * because their paths are written into the init scripts before the service starts.
 */
#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "ptydevice.h"
#include "servicetree.h"

// Serial ports in the real service: a post's handler runs a Modbus RTU
// exchange task while it answers, another post holds a port of its own,
// greets its device as it opens it and collects what the device sends, and
// the ports in use are reported.
class tst_SerialService : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs these slots in the order they are declared. The flood comes last, since it
    // leaves an unfinished line in the panel's input that would spoil a later count of lines.
    void initTestCase();
    void cleanupTestCase();
    void exchangeWhileAnswering();
    void directPortCollectsLines();
    void panelGreetedOnOpen();
    void portsInUse();
    void badRequestsAreAnswered();

private:
    // Anything but a JSON object is logged and comes back as an empty object, whose missing fields
    // read as false, 0 or an empty list.
    QJsonObject answerOf(const QString& target);

    ServiceTree* m_service = nullptr;
    PtyDevice* m_slave = nullptr;
    PtyDevice* m_panel = nullptr;
};

namespace {

// Registers 0x000A and 0x000B of slave 1, with their CRC.
const char kRegisters[] = "010304000a000b9bf6";

// The request reads two registers from address 0 of slave 1: address 1, function 3, start 0, count
// 2, then the CRC with its low byte first.
const char kExchangeInit[] =
    "var t = new SerialTaskWrap('read');\n"
    "t.portName = '%1'; t.modbus = 'rtu'; t.timeoutRead = 500;\n"
    "t.writeArray = [1, 3, 0, 0, 0, 2, 0xC4, 0x0B];\n";

// A failed perform() skips the wait and leaves waited false. The reply's hex loses its "0x" marks,
// spaces and capitals, so that it can be compared with kRegisters whatever its layout.
const char kExchange[] =
    "function ans(http) {\n"
    "    var waited = t.perform() && t.waitForReadyRead(3000);\n"
    "    var hex = t.readByteArray.toHex().replace(/0x| /g, '').toLowerCase();\n"
    "    http.respJSON({ waited: waited, error: t.error, reply: hex, crc: t.crc16(), length: t.cntBytesToRead });\n"
    "}\n";

// The signals are connected before open(), so nothing emitted during it is missed. One readyRead
// may cover several lines, hence the loop.
const char kPanelInit[] =
    "var lines = [];\n"
    "var panel = new Serial('panel');\n"
    "panel.readyRead.connect(function () { while (panel.canReadLine()) lines.push(panel.readLine().trim()); });\n"
    "panel.opened.connect(function () { post.log('i', 'panel opened'); });\n"
    "panel.open('%1');\n"
    "panel.write('hello\\n');\n";

// The path is relative to the post: a request for /panel/serials arrives here as /serials.
const char kPanel[] =
    "function ans(http) {\n"
    "    if (http.path == '/serials') { http.respJSON(server.info('serials', scriptEngine)); return; }\n"
    "    http.respJSON({ open: panel.isOpen, lines: lines });\n"
    "}\n";

} // namespace

void tst_SerialService::initTestCase()
{
    // The reply is the same whatever was asked, so the request's own bytes need a separate check.
    m_slave = new PtyDevice([](const QByteArray&) { return QByteArrayList{QByteArray::fromHex(kRegisters)}; });
    m_panel = new PtyDevice(nullptr);
    QVERIFY(m_slave->isValid() && m_panel->isValid());
    m_service = new ServiceTree;
    QVERIFY(m_service->isReady());
    m_service->addPost(QStringLiteral("rtu"), QString::fromLatin1(kExchange));
    m_service->writeScript(QStringLiteral("rtu"), QStringLiteral("init.js"),
                           QString::fromLatin1(kExchangeInit).arg(m_slave->path()));
    m_service->addPost(QStringLiteral("panel"), QString::fromLatin1(kPanel));
    m_service->writeScript(QStringLiteral("panel"), QStringLiteral("init.js"),
                           QString::fromLatin1(kPanelInit).arg(m_panel->path()));
    QVERIFY2(m_service->serve(), qPrintable(m_service->output()));
    // Waiting for the log line ensures that the port is open before a test sends to it.
    QVERIFY2(m_service->waitFor(QStringLiteral("panel opened")), qPrintable(m_service->output()));
}

void tst_SerialService::cleanupTestCase()
{
    // The service goes first, while its devices still exist. Pointers left null by a set-up that
    // stopped early may be deleted too.
    delete m_service;
    delete m_slave;
    delete m_panel;
}

QJsonObject tst_SerialService::answerOf(const QString& target)
{
    const QByteArray answer = m_service->get(target);
    const QJsonDocument document = QJsonDocument::fromJson(ServiceTree::bodyOf(answer));
    if (!document.isObject())
        qWarning() << answer << m_service->output();
    return document.object();
}

void tst_SerialService::exchangeWhileAnswering()
{
    // Repeating the request shows that the same task object can be performed again after a
    // finished exchange.
    for (int i = 0; i < 3; ++i) {
        const QJsonObject answer = answerOf(QStringLiteral("/rtu/"));
        QCOMPARE(answer.value(QStringLiteral("waited")).toBool(), true);
        QCOMPARE(answer.value(QStringLiteral("error")).toInt(), 0);
        QCOMPARE(answer.value(QStringLiteral("reply")).toString(), QLatin1String(kRegisters));
        QCOMPARE(answer.value(QStringLiteral("crc")).toBool(), true);
        // One byte each for address, function and byte count, four of data and two of CRC make 9.
        QCOMPARE(answer.value(QStringLiteral("length")).toInt(), 9);
    }
    QCOMPARE(m_slave->requests().value(0).toHex(), QByteArray("010300000002c40b"));
}

void tst_SerialService::directPortCollectsLines()
{
    // The second line is split across two sends: "sec" has to wait in the buffer until "ond" and
    // its newline complete it.
    m_panel->send("first\nsec");
    m_panel->send("ond\n");
    QTRY_COMPARE(answerOf(QStringLiteral("/panel/")).value(QStringLiteral("lines")).toArray().size(), 2);
    const QJsonObject answer = answerOf(QStringLiteral("/panel/"));
    QCOMPARE(answer.value(QStringLiteral("open")).toBool(), true);
    QCOMPARE(answer.value(QStringLiteral("lines")).toArray(), (QJsonArray{"first", "second"}));
}

// The init script writes to the panel in the same breath as it opens it.
void tst_SerialService::panelGreetedOnOpen()
{
    QTRY_COMPARE(m_panel->requests().value(0), QByteArray("hello\n"));
}

void tst_SerialService::portsInUse()
{
    // This exchange makes the ok counter at least 1 even when the test is run alone; earlier tests
    // may have raised it further.
    answerOf(QStringLiteral("/rtu/"));
    const QJsonObject serials = answerOf(QStringLiteral("/panel/serials"));
    QCOMPARE(serials.value(QStringLiteral("length")).toInt(), 2);
    const QJsonObject queue = serials.value(QStringLiteral("0")).toObject();
    QCOMPARE(queue.value(QStringLiteral("port")).toString(), m_slave->path());
    QCOMPARE(queue.value(QStringLiteral("elevator")).toBool(), true);
    QVERIFY(queue.value(QStringLiteral("counters")).toObject().value(QStringLiteral("ok")).toInt() >= 1);
    const QJsonObject direct = serials.value(QStringLiteral("1")).toObject();
    QCOMPARE(direct.value(QStringLiteral("port")).toString(), m_panel->path());
    QCOMPARE(direct.value(QStringLiteral("elevator")).toBool(), false);
}

// A device that answers nonsense, and one that floods the port, leave the
// service answering.
void tst_SerialService::badRequestsAreAnswered()
{
    m_slave->setResponder([](const QByteArray&) { return QByteArrayList{QByteArray(3000, '\xFF')}; });
    QCOMPARE(answerOf(QStringLiteral("/rtu/")).value(QStringLiteral("error")).toInt(), 255);
    // There is no newline in the flood, so canReadLine() yields nothing new and the collected
    // lines stay as they were.
    m_panel->send(QByteArray(200000, 'x'));
    QTRY_VERIFY(answerOf(QStringLiteral("/panel/")).value(QStringLiteral("open")).toBool());
    // With the valid reply back, the same task must succeed again after its failed exchange.
    m_slave->setResponder([](const QByteArray&) { return QByteArrayList{QByteArray::fromHex(kRegisters)}; });
    QCOMPARE(answerOf(QStringLiteral("/rtu/")).value(QStringLiteral("error")).toInt(), 0);
}

QTEST_GUILESS_MAIN(tst_SerialService)
#include "tst_serialservice.moc"
