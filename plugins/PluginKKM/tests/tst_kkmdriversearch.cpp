#include <QtTest>

#include "kkmservicetree.h"

// Where the running service finds the fiscal register driver and what a
// post's registers do without it: the copy in ../lib64 beside the program
// first, then the program's folder, then the system's search; a driver
// that lacks functions; and a fresh search once the last register is gone.
class tst_KkmDriverSearch : public QObject
{
    Q_OBJECT
private slots:
    void searchOrder_data();
    void searchOrder();
    void driverNowhere();
    void driverWithoutCreate();
    void olderDriver();
    void searchedAnewAfterTheLastRegister();
};

namespace {

// Log lines reach the test a while after the answer on a loaded machine.
constexpr int kWaitMs = 20000;

// The functions here are run by name through step(), and the object one returns reaches the test
// as JSON. version goes through String() so that the test compares text whatever type the script
// got. "missing" gathers the results under calls, where one loop can check them, and keeps values
// with another kind of answer, such as paramInt and settings, outside.
const char kSteps[] = R"({
  make: function () {
    var k = make();
    return {lib: k.lib(), version: String(k.version()), open: k.open(), opened: k.isOpened, beep: k.beep(),
            recommendation: k.errorRecommendation(), name: k.objectName};
  },
  missing: function () {
    var k = make('nowhere');
    var calls = {beep: k.beep(), open: k.open(), openReceipt: k.openReceipt(), registration: k.registration(),
                 payment: k.payment(), closeReceipt: k.closeReceipt(), report: k.report(), cut: k.cut(),
                 processJson: k.processJson(), create: k.create(), createWithID: k.createWithID('x'),
                 destroy: k.destroy(), errorCode: k.errorCode, setParam: k.setParam(65536, 'x'),
                 setParamInt: k.setParamInt(65536, 2), setParamStrHex: k.setParamStrHex(65557, '0a'),
                 setSettings: k.setSettings({Port: 2}), setSingleSetting: k.setSingleSetting('Port', '2'),
                 writeLog: k.writeLog('t', 1, 'm'), logWrite: k.logWrite('t', 1, 'm'),
                 isParamAvailable: k.isParamAvailable(65536), showProperties: k.showProperties(0),
                 getParamBool: k.getParamBool(1), json: k.processJson({type: 'x'})};
    return {lib: k.lib(), version: String(k.version()), calls: calls, opened: k.isOpened,
            description: k.errorDescription(), settings: JSON.stringify(k.getSettings()),
            answer: k.processJsonGet(), paramInt: k.getParamInt(1), paramStr: k.getParamStr(1)};
  }
})";

// The first text is plain ASCII and can be compared as Latin-1. The other two hold Cyrillic
// letters and have to be decoded with QString::fromUtf8, otherwise they would not match the
// output.
const char kNoLoad[] = "libfptr10.so: no load library";
const char kNotLoaded[] = "библиотека libfptr10.so не загружена";
const char kNotInitialised[] = "библиотека libfptr10.so не инициализирована";

// Cuts off whatever the log puts before the message, so that the tests can compare whole lines.
// Order and repeats are kept, which lets a comparison also notice a line that was logged twice.
QStringList cannotResolveLines(const QString& output)
{
    QStringList lines;
    for (const QString& line : output.split(QLatin1Char('\n'))) {
        const int at = line.indexOf(QStringLiteral("libfptr10.so: cannot resolve"));
        if (at >= 0)
            lines << line.mid(at).trimmed();
    }
    return lines;
}

// The step "missing" calls each of these and answers their results.
void allNotAvailable(const QJsonObject& calls)
{
    // The count comes first because the loop passes on an empty object: a step that failed and
    // answered nothing would look like success. It has to be changed together with the calls
    // listed in the step "missing".
    QCOMPARE(calls.size(), 24);
    for (auto call = calls.begin(); call != calls.end(); ++call)
        QVERIFY2(call.value().toInt() == -65535, qPrintable(call.key()));
}

} // namespace

// folders get a copy of the driver, libraryPath is the folder named in LD_LIBRARY_PATH, and loaded
// is the folder whose copy must win. An empty libraryPath leaves the variable alone. An empty
// loaded means the system's search found the driver, and lib() then gives the bare file name
// instead of a path.
void tst_KkmDriverSearch::searchOrder_data()
{
    QTest::addColumn<QStringList>("folders");
    QTest::addColumn<QString>("libraryPath");
    QTest::addColumn<QString>("loaded");
    QTest::newRow("lib64 beside the program") << QStringList{"lib64"} << QString() << "lib64";
    QTest::newRow("program folder") << QStringList{"bin"} << QString() << "bin";
    QTest::newRow("lib64 before the program folder") << QStringList{"bin", "lib64"} << QString() << "lib64";
    QTest::newRow("system search") << QStringList{"drivers"} << "drivers" << QString();
    QTest::newRow("program folder before the system search") << QStringList{"drivers", "bin"} << "drivers" << "bin";
}

void tst_KkmDriverSearch::searchOrder()
{
    QFETCH(QStringList, folders);
    QFETCH(QString, libraryPath);
    QFETCH(QString, loaded);
    KkmServiceTree kkm(QString::fromUtf8(kSteps));
    QVERIFY(kkm.isReady());
    for (const QString& folder : folders)
        QVERIFY(kkm.placeDriver(folder));
    // Has to happen before serve(), because the dynamic loader takes LD_LIBRARY_PATH from the
    // environment a process starts with.
    if (!libraryPath.isEmpty())
        kkm.tree().install().setEnv(QStringLiteral("LD_LIBRARY_PATH"), kkm.tree().install().path(libraryPath));
    QVERIFY(kkm.serve());
    const QJsonObject made = kkm.step(QStringLiteral("make"));
    QCOMPARE(made.value(QStringLiteral("lib")).toString(),
             loaded.isEmpty() ? QStringLiteral("libfptr10.so") : kkm.driverPath(loaded));
    QCOMPARE(made.value(QStringLiteral("version")).toString(), QStringLiteral("10.99.0-standin"));
    QCOMPARE(made.value(QStringLiteral("name")).toString(), QStringLiteral("fptr10"));
    QCOMPARE(made.value(QStringLiteral("open")).toInt(), 0);
    QCOMPARE(made.value(QStringLiteral("opened")).toBool(), true);
    QCOMPARE(made.value(QStringLiteral("beep")).toInt(), 0);
    // The service is stopped before its output and journal are read: the last close and destroy
    // come when the post goes down, and the absence of a log line means something only once no
    // more can follow.
    QVERIFY(kkm.tree().stop(15));
    const QString output = kkm.tree().output();
    QVERIFY2(!output.contains(QLatin1String(kNoLoad)) && cannotResolveLines(output).isEmpty(), qPrintable(output));
    // The register left open is closed when the post lets it go.
    QCOMPARE(kkm.journal().mid(kkm.journal().size() - 3),
             (QStringList{"libfptr_is_opened", "libfptr_close", "libfptr_destroy 1"}));
}

// Starts with no driver in any folder, so each call of the step has to answer -65535 instead of
// reaching a library. The service keeps running throughout, also while the driver is put in place
// at the end.
void tst_KkmDriverSearch::driverNowhere()
{
    KkmServiceTree kkm(QString::fromUtf8(kSteps));
    QVERIFY(kkm.isReady());
    QVERIFY(kkm.serve());
    // The second round shows that a failed search is not remembered: the "no load library" line
    // must have been logged once after the first round and twice after the second.
    for (int attempt = 1; attempt <= 2; ++attempt) {
        const QJsonObject missing = kkm.step(QStringLiteral("missing"));
        QCOMPARE(missing.value(QStringLiteral("lib")).toString(), QStringLiteral("libfptr10.so"));
        QCOMPARE(missing.value(QStringLiteral("version")).toString(), QString());
        allNotAvailable(missing.value(QStringLiteral("calls")).toObject());
        QCOMPARE(missing.value(QStringLiteral("opened")).toBool(), false);
        QCOMPARE(missing.value(QStringLiteral("description")).toString(),
                 QStringLiteral("Не удалось загрузить библиотеку: libfptr10.so"));
        QCOMPARE(missing.value(QStringLiteral("settings")).toString(), QStringLiteral("{}"));
        // With no driver to ask, the JSON reader still answers an object, made of the error code
        // and the same text as errorDescription().
        QCOMPARE(missing.value(QStringLiteral("answer")).toObject(),
                 (QJsonObject{{"errorCode", -65535}, {"errorDescription", "Не удалось загрузить библиотеку: libfptr10.so"}}));
        QCOMPARE(missing.value(QStringLiteral("paramInt")).toInt(), 0);
        QCOMPARE(missing.value(QStringLiteral("paramStr")).toString(), QString());
        // Every creation searches again and says so once; the log counts
        // the register's repeated report into a series.
        QTRY_COMPARE_WITH_TIMEOUT(kkm.tree().output().count(QLatin1String(kNoLoad)), attempt, kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(kkm.tree().output().contains(QString::fromUtf8(kNotLoaded)), kWaitMs);
    }
    // A driver installed meanwhile is found by the next creation.
    QVERIFY(kkm.placeDriver(QStringLiteral("bin")));
    QCOMPARE(kkm.step(QStringLiteral("make")).value(QStringLiteral("lib")).toString(), kkm.driverPath(QStringLiteral("bin")));
    QVERIFY(kkm.tree().stop(15));
    // Still two after three creations, because the third found the driver and had nothing to
    // report.
    QCOMPARE(kkm.tree().output().count(QLatin1String(kNoLoad)), 2);
}

// The library loads but lacks its create function. lib() therefore gives the real path, unlike
// with a missing driver, while the calls answer the same -65535. The log has to tell the two cases
// apart: "not initialised" must appear and "not loaded" must not.
void tst_KkmDriverSearch::driverWithoutCreate()
{
    KkmServiceTree kkm(QString::fromUtf8(kSteps));
    QVERIFY(kkm.isReady());
    QVERIFY(kkm.placeDriver(QStringLiteral("bin"), QStringLiteral("nocreate")));
    QVERIFY(kkm.serve());
    const QJsonObject made = kkm.step(QStringLiteral("missing"));
    QCOMPARE(made.value(QStringLiteral("lib")).toString(), kkm.driverPath(QStringLiteral("bin")));
    // Without a handle of its own the register calls nothing.
    allNotAvailable(made.value(QStringLiteral("calls")).toObject());
    QTRY_VERIFY_WITH_TIMEOUT(kkm.tree().output().contains(QString::fromUtf8(kNotInitialised)), kWaitMs);
    QVERIFY(kkm.tree().stop(15));
    // Comparing the whole list also shows that no other function failed to resolve.
    QCOMPARE(cannotResolveLines(kkm.tree().output()), QStringList{"libfptr10.so: cannot resolve create"});
    QVERIFY(!kkm.tree().output().contains(QString::fromUtf8(kNotLoaded)));
    // An empty journal proves that none of the step's calls got through to the driver, create and
    // destroy included.
    QCOMPARE(kkm.journal(), QStringList());
}

// A driver without error_recommendation and run_fn_command stays usable: opening and beeping work,
// and the recommendation comes back as an empty text. Both gaps are logged once and in this order.
void tst_KkmDriverSearch::olderDriver()
{
    KkmServiceTree kkm(QString::fromUtf8(kSteps));
    QVERIFY(kkm.isReady());
    QVERIFY(kkm.placeDriver(QStringLiteral("lib64"), QStringLiteral("older")));
    QVERIFY(kkm.serve());
    const QJsonObject made = kkm.step(QStringLiteral("make"));
    QCOMPARE(made.value(QStringLiteral("open")).toInt(), 0);
    QCOMPARE(made.value(QStringLiteral("beep")).toInt(), 0);
    QCOMPARE(made.value(QStringLiteral("recommendation")).toString(), QString());
    QVERIFY(kkm.tree().stop(15));
    const QString output = kkm.tree().output();
    QCOMPARE(cannotResolveLines(output), (QStringList{"libfptr10.so: cannot resolve error_recommendation",
                                                      "libfptr10.so: cannot resolve run_fn_command"}));
    QVERIFY(!output.contains(QString::fromUtf8(kNotInitialised)));
}

// Two registers share the copy in bin. After both are dropped that copy is replaced by one in
// lib64, and the next register must report the new path. A library still held from before would go
// on answering with bin.
void tst_KkmDriverSearch::searchedAnewAfterTheLastRegister()
{
    KkmServiceTree kkm(QString::fromUtf8(kSteps));
    QVERIFY(kkm.isReady());
    QVERIFY(kkm.placeDriver(QStringLiteral("bin")));
    QVERIFY(kkm.serve());
    QCOMPARE(kkm.step(QStringLiteral("make")).value(QStringLiteral("lib")).toString(), kkm.driverPath(QStringLiteral("bin")));
    QCOMPARE(kkm.step(QStringLiteral("make")).value(QStringLiteral("lib")).toString(), kkm.driverPath(QStringLiteral("bin")));
    // The drop has to come before the files are exchanged, since the driver is searched for again
    // only after its last register has gone.
    QCOMPARE(kkm.step(QStringLiteral("drop")).value(QStringLiteral("dropped")).toBool(), true);
    QVERIFY(kkm.removeDriver(QStringLiteral("bin")));
    QVERIFY(kkm.placeDriver(QStringLiteral("lib64")));
    QCOMPARE(kkm.step(QStringLiteral("make")).value(QStringLiteral("lib")).toString(),
             kkm.driverPath(QStringLiteral("lib64")));
    QVERIFY(kkm.tree().stop(15));
    // Two registers from bin and one from lib64 make three creations, and each handle is destroyed
    // once.
    QCOMPARE(kkm.journal().count(QStringLiteral("libfptr_create")), 3);
    QCOMPARE(kkm.journal().count(QStringLiteral("libfptr_destroy 1")), 3);
}

QTEST_GUILESS_MAIN(tst_KkmDriverSearch)
#include "tst_kkmdriversearch.moc"
