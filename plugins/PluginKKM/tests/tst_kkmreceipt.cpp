/*
 * Runs script steps in one service and compares the driver's journal with the exact calls
 * expected. initTestCase starts the service and cleanupTestCase stops it, and the tests between
 * depend on their order. The step "receipt" makes the register that "longText" and "json" take
 * from kept[0], and newJournal() gives the calls made since it was last asked. The password check
 * stands last because it searches what the earlier tests logged.
 */
#include <QtTest>

#include "kkmservicetree.h"

// A receipt that a post's cmd script drives through the plug-in, checked
// call by call against what the stand-in driver was handed: settings and
// JSON tasks as the script's own JSON.stringify writes them, parameters by
// the type of the script value, and texts read back whole.
class tst_KkmReceipt : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void receipt();
    void longTextIsReadWithTwoCalls();
    void jsonTasks();
    void pluginObjectAndConstructor();
    void passwordsStayOutOfTheLog();
    void cleanupTestCase();

private:
    // Shared by all tests, so the service, its registers and the journal carry over from one test
    // to the next.
    std::unique_ptr<KkmServiceTree> m_kkm;
};

namespace {

// Log lines reach the test a while after the answer on a loaded machine.
constexpr int kWaitMs = 20000;

// The values in "receipt" are picked so that text, boolean, whole number, fraction and date each
// take their own typed setter, and undefined takes none. In "longText", joining 601 empty elements
// gives 600 letters. "plugin" looks for Fptr10 among the enumerable globals, tries to delete it
// and calls it without new, which has to give a register as well.
const char kSteps[] = R"({
  receipt: function () {
    var k = make('kassa');
    k.traceLog = true;
    var r = {};
    r.settings = k.setSettings({Port: 2, Model: 500, AccessPassword: 'секрет-1', UserPassword: '30'});
    r.stored = k.getSettings();
    r.open = k.open();
    r.cashier = k.setParam(1021, 'Кассир Иванов');
    r.electronically = k.setParam(1208, true);
    r.receiptType = k.setParam(k.get_enum('LIBFPTR_PARAM_RECEIPT_TYPE'),
                               k.get_enum('libfptr_receipt_type', 'LIBFPTR_RT_SELL'));
    r.openReceipt = k.openReceipt();
    r.commodity = k.setParam(k.get_enum('LIBFPTR_PARAM_COMMODITY_NAME'), 'Молоко \ud83e\udd5b');
    r.price = k.setParam(65572, 89.9);
    r.quantity = k.setParam(65573, 2);
    r.date = k.setParam(65590, new Date(2024, 4, 6, 7, 8, 9));
    r.undefined = k.setParam(65574, undefined);
    r.hex = k.setParamStrHex(65557, '0A ff');
    r.registration = k.registration();
    r.paymentSum = k.setParam(65565, 179.8);
    r.payment = k.payment();
    r.closeReceipt = k.closeReceipt();
    r.readBack = k.getParamStr(65571);
    r.errorCode = k.errorCode;
    r.name = k.objectName;
    return r;
  },
  longText: function () {
    var k = kept[0], text = new Array(601).join('ж');
    k.setParamStr(65549, text);
    var read = k.getParamStr(65549);
    return {length: read.length, same: read === text};
  },
  json: function () {
    var k = kept[0];
    return {answer: k.processJson({type: 'openShift', operator: {name: 'Иванов', password: 'секрет-2'}}),
            empty: k.processJson(''), sent: k.processJsonSet('{"type": "x"}'), text: k.processJsonGet()};
  },
  plugin: function () {
    var pl = post.loadPlugin('PluginKKM'), listed = false;
    for (var n in global)
      listed = listed || n === 'Fptr10';
    var deleted = delete global.Fptr10, plain = Fptr10('без new');
    kept.push(plain);
    return {objects: pl.objects(), name: pl.objectName, refused: pl.install('scriptEngine'),
            same: pl.install(scriptEngine) === pl, ctorName: Fptr10.name, ctorLength: Fptr10.length,
            listed: listed, deleted: deleted, still: typeof Fptr10,
            names: [make().objectName, make('').objectName, make('касса 2').objectName, make(5).objectName,
                    plain.objectName].join('|')};
  }
})";

// A wide text as the stand-in journals it: its length in wide characters
// and its UTF-8.
QString wide(const QString& text)
{
    return QStringLiteral("[%1] \"%2\"").arg(text.toUcs4().size()).arg(text);
}

} // namespace

void tst_KkmReceipt::initTestCase()
{
    m_kkm = std::make_unique<KkmServiceTree>(QString::fromUtf8(kSteps));
    QVERIFY(m_kkm->isReady());
    QVERIFY(m_kkm->placeDriver(QStringLiteral("bin")));
    QVERIFY(m_kkm->serve());
}

void tst_KkmReceipt::receipt()
{
    const QJsonObject r = m_kkm->step(QStringLiteral("receipt"));
    QCOMPARE(r.value(QStringLiteral("name")).toString(), QStringLiteral("kassa"));
    // The default of -1 makes a result that is missing from the answer fail. With the usual
    // default of 0 it would pass for success.
    for (const char* call : {"settings", "open", "cashier", "electronically", "receiptType", "openReceipt", "commodity",
                             "price", "quantity", "date", "hex", "registration", "paymentSum", "payment",
                             "closeReceipt", "errorCode"})
        QVERIFY2(r.value(QLatin1String(call)).toInt(-1) == 0, call);
    // The unsupported value is turned down before the driver is called, so the journal below has
    // no line for parameter 65574.
    QCOMPARE(r.value(QStringLiteral("undefined")).toInt(), -65534);
    QCOMPARE(r.value(QStringLiteral("stored")).toObject().value(QStringLiteral("Model")).toInt(), 500);
    const QString milk = QString::fromUtf8("Молоко \xF0\x9F\xA5\x9B");
    QCOMPARE(r.value(QStringLiteral("readBack")).toString(), milk);
    const QString settings = QString::fromUtf8(R"({"Port":2,"Model":500,"AccessPassword":"секрет-1","UserPassword":"30"})");
    // The whole list is compared, so an extra call or a changed order fails too. The setter
    // follows the value and not the parameter: 89.9 goes out as a double, the quantity 2 as an
    // int. The month 4 of the script's Date counts from zero and arrives as 5, and the hex text
    // '0A ff' arrives as the bytes 0aff. Reading a text starts with a buffer of 512.
    QCOMPARE(m_kkm->newJournal(),
             (QStringList{"libfptr_create",
                          "libfptr_set_settings " + wide(settings),
                          "libfptr_get_settings 1024",
                          "libfptr_open",
                          "libfptr_set_param_str 1021 " + wide(QStringLiteral("Кассир Иванов")),
                          "libfptr_set_param_bool 1208 1",
                          "libfptr_set_param_int 65545 1",
                          "libfptr_open_receipt",
                          "libfptr_set_param_str 65571 " + wide(milk),
                          "libfptr_set_param_double 65572 89.9",
                          "libfptr_set_param_int 65573 2",
                          "libfptr_set_param_datetime 65590 2024 5 6 7 8 9",
                          "libfptr_set_param_bytearray 65557 0aff",
                          "libfptr_registration",
                          "libfptr_set_param_double 65565 179.8",
                          "libfptr_payment",
                          "libfptr_close_receipt",
                          "libfptr_get_param_str 65571 512",
                          "libfptr_error_code"}));
    // One character outside the plane is one wide character.
    QVERIFY(wide(milk).startsWith(QStringLiteral("[8] ")));
    // An undefined script value becomes an invalid QVariant, whose type number is 0 and which has
    // no type name, hence the empty brackets.
    const QString warning = QStringLiteral("тип данных '0' () не поддерживается");
    QTRY_VERIFY_WITH_TIMEOUT(m_kkm->tree().output().contains(warning), kWaitMs);
}

void tst_KkmReceipt::longTextIsReadWithTwoCalls()
{
    const QJsonObject r = m_kkm->step(QStringLiteral("longText"));
    QCOMPARE(r.value(QStringLiteral("length")).toInt(), 600);
    QCOMPARE(r.value(QStringLiteral("same")).toBool(), true);
    // mid(1) skips the line of the write. The 600 letters and their terminating zero do not fit
    // into 512, so a second call offers exactly 601.
    QCOMPARE(m_kkm->newJournal().mid(1), (QStringList{"libfptr_get_param_str 65549 512", "libfptr_get_param_str 65549 601"}));
}

// Covers three ways to hand over a task: an object, an empty text, and a ready JSON text sent and
// read in two separate calls.
void tst_KkmReceipt::jsonTasks()
{
    const QJsonObject r = m_kkm->step(QStringLiteral("json"));
    const QString task = QString::fromUtf8(R"({"type":"openShift","operator":{"name":"Иванов","password":"секрет-2"}})");
    QCOMPARE(r.value(QStringLiteral("answer")).toObject(),
             (QJsonObject{{"task", QJsonDocument::fromJson(task.toUtf8()).object()}, {"done", true}}));
    // The driver's answer to the empty task is an empty text, and the register then builds an
    // object from the driver's error code. That is why libfptr_error_code shows up in the journal
    // after the second task and not after the other two.
    QCOMPARE(r.value(QStringLiteral("empty")).toObject(), (QJsonObject{{"errorCode", 0}}));
    QCOMPARE(r.value(QStringLiteral("sent")).toInt(-1), 0);
    QCOMPARE(r.value(QStringLiteral("text")).toObject(),
             (QJsonObject{{"task", QJsonObject{{"type", "x"}}}, {"done", true}}));
    // A task is three driver calls: store the text in parameter 65645, process it, read the answer
    // from the same parameter. The object is written without blanks, while the ready text keeps
    // the blank after its colon, so it is passed on as it is.
    QCOMPARE(m_kkm->newJournal(),
             (QStringList{"libfptr_set_param_str 65645 " + wide(task), "libfptr_process_json",
                          "libfptr_get_param_str 65645 512", "libfptr_set_param_str 65645 [0] \"\"",
                          "libfptr_process_json", "libfptr_get_param_str 65645 512", "libfptr_error_code",
                          "libfptr_set_param_str 65645 " + wide(QStringLiteral("{\"type\": \"x\"}")),
                          "libfptr_process_json", "libfptr_get_param_str 65645 512"}));
}

void tst_KkmReceipt::pluginObjectAndConstructor()
{
    const QJsonObject r = m_kkm->step(QStringLiteral("plugin"));
    QCOMPARE(r.value(QStringLiteral("objects")).toString(), QStringLiteral("Fptr10"));
    QCOMPARE(r.value(QStringLiteral("name")).toString(), QStringLiteral("pluginKKM"));
    // The text 'scriptEngine' is refused with false. Given the engine object itself, install()
    // answers the plug-in.
    QCOMPARE(r.value(QStringLiteral("refused")), QJsonValue(false));
    QCOMPARE(r.value(QStringLiteral("same")).toBool(), true);
    QCOMPARE(r.value(QStringLiteral("ctorName")).toString(), QStringLiteral("Fptr10"));
    QCOMPARE(r.value(QStringLiteral("ctorLength")).toInt(), 1);
    // The constructor is a fixed global: a for-in loop does not show it, delete answers false, and
    // it is still a function afterwards.
    QCOMPARE(r.value(QStringLiteral("listed")).toBool(), false);
    QCOMPARE(r.value(QStringLiteral("deleted")).toBool(), false);
    QCOMPARE(r.value(QStringLiteral("still")).toString(), QStringLiteral("function"));
    // A missing name, an empty one and the number 5 all fall back to fptr10, while a text is taken
    // as it is, blanks and Cyrillic included.
    QCOMPARE(r.value(QStringLiteral("names")).toString(), QStringLiteral("fptr10|fptr10|касса 2|fptr10|без new"));
    const QString refusal = QStringLiteral("вызвать можно только как install(scriptEngine)  - отмена");
    QTRY_VERIFY_WITH_TIMEOUT(m_kkm->tree().output().contains(refusal), kWaitMs);
}

// Settings and tasks carry the register's passwords: the driver gets them,
// the log never does, tracing on or not.
void tst_KkmReceipt::passwordsStayOutOfTheLog()
{
    // This check and the one for the tracing line give the last one its meaning: the password did
    // reach the driver and tracing was on, so its absence from the log is no accident.
    QVERIFY(m_kkm->journal().join(QLatin1Char('\n')).contains(QStringLiteral("секрет-1")));
    const QString log = m_kkm->tree().install().todayLog() + m_kkm->tree().output();
    QVERIFY(log.contains(QStringLiteral("трассировка включена")));
    // The common stem covers both the password of the settings and the one inside the JSON task.
    QVERIFY(!log.contains(QStringLiteral("секрет")));
}

void tst_KkmReceipt::cleanupTestCase()
{
    QVERIFY(m_kkm->tree().stop(15));
}

QTEST_GUILESS_MAIN(tst_KkmReceipt)
#include "tst_kkmreceipt.moc"
