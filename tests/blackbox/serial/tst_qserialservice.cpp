#include <QtTest>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

#include "ptydevice.h"
#include "servicetree.h"

// QSerial in the real service, whose Qt serial port comes from the host's
// module in lib64: a post holds a port, greets its device and collects what
// it sends; without the module, or with one of another version, the open
// fails with the reason in the log, the port lists are empty and the
// service serves on.
class tst_QSerialService : public QObject
{
    Q_OBJECT
private slots:
    void exchangesOverTheStagedModule();
    void withoutAUsableModule_data();
    void withoutAUsableModule();

private:
    static QJsonObject answerOf(ServiceTree& service, const QString& target);
    // Serves the panel post on the device, with the staged module in lib64,
    // without it (an empty replacement) or with the replacement's file in
    // its place; true once the server has initialised.
    static bool servePanel(ServiceTree& service, const PtyDevice& device,
                           const std::optional<QString>& replacement = std::nullopt);
};

namespace {

const char kPanelInit[] =
    "var lines = [];\n"
    "var panel = new QSerial('panel');\n"
    "panel.readyRead.connect(function () { while (panel.canReadLine()) lines.push(panel.readLine().trim()); });\n"
    "panel.opened.connect(function () { post.log('i', 'panel opened'); panel.write('hello\\n'); });\n"
    "panel.open('%1');\n";

const char kPanel[] =
    "function ans(http) {\n"
    "    http.respJSON({ lines: lines, rates: server.info('baudRates', scriptEngine),\n"
    "                    ports: server.info('serials_info_all', scriptEngine) });\n"
    "}\n";

const char kModule[] = "lib64/libVornQtSerial.so";

} // namespace

QJsonObject tst_QSerialService::answerOf(ServiceTree& service, const QString& target)
{
    const QByteArray answer = service.get(target);
    const QJsonDocument document = QJsonDocument::fromJson(ServiceTree::bodyOf(answer));
    if (!document.isObject())
        qWarning() << answer << service.output();
    return document.object();
}

bool tst_QSerialService::servePanel(ServiceTree& service, const PtyDevice& device,
                                    const std::optional<QString>& replacement)
{
    const QString module = service.install().path(QLatin1String(kModule));
    if (!service.isReady() || !device.isValid() || !QFile::exists(module))
        return false;
    if (replacement && (!QFile::remove(module) || (!replacement->isEmpty() && !QFile::copy(*replacement, module))))
        return false;
    service.addPost(QStringLiteral("panel"), QString::fromLatin1(kPanel));
    service.writeScript(QStringLiteral("panel"), QStringLiteral("init.js"),
                        QString::fromLatin1(kPanelInit).arg(device.path()));
    return service.serve();
}

void tst_QSerialService::exchangesOverTheStagedModule()
{
    PtyDevice device(nullptr);
    ServiceTree service;
    QVERIFY2(servePanel(service, device), qPrintable(service.output()));
    QVERIFY2(service.waitFor(QStringLiteral("panel opened")), qPrintable(service.output()));

    QTRY_COMPARE(device.requests().value(0), QByteArray("hello\n"));
    device.send("first\nsecond\n");
    QTRY_COMPARE(answerOf(service, QStringLiteral("/panel/")).value(QStringLiteral("lines")).toArray(),
                 (QJsonArray{"first", "second"}));
    const QJsonArray rates = answerOf(service, QStringLiteral("/panel/")).value(QStringLiteral("rates")).toArray();
    QVERIFY(rates.contains(9600));
    QVERIFY(rates.contains(115200));
}

void tst_QSerialService::withoutAUsableModule_data()
{
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no module") << QString() << QStringLiteral("libVornQtSerial\\.so");
    QTest::newRow("a module of another version")
        << QStringLiteral(VORN_OTHER_SERIAL_MODULE) << QStringLiteral("libVornQtSerial\\.so.*vornSerialPorts1");
}

void tst_QSerialService::withoutAUsableModule()
{
    QFETCH(QString, replacement);
    QFETCH(QString, reason);
    PtyDevice device(nullptr);
    ServiceTree service;
    QVERIFY2(servePanel(service, device, replacement), qPrintable(service.output()));
    QVERIFY2(service.waitFor(QStringLiteral("порт не открыт: .*") + reason), qPrintable(service.output()));

    const QJsonObject answer = answerOf(service, QStringLiteral("/panel/"));
    QCOMPARE(answer.value(QStringLiteral("lines")).toArray(), QJsonArray());
    QCOMPARE(answer.value(QStringLiteral("rates")).toArray(), QJsonArray());
    QCOMPARE(answer.value(QStringLiteral("ports")).toArray(), QJsonArray());
    QVERIFY(!service.output().contains(QStringLiteral("panel opened")));
    QVERIFY(device.requests().isEmpty());
}

QTEST_GUILESS_MAIN(tst_QSerialService)
#include "tst_qserialservice.moc"
