#include <QtTest>

#include <QScriptEngine>

#include <atomic>
#include <thread>
#include <vector>

#include "fptr10library.h"
#include "fptr10wrapper.h"
#include "vornfptr10.h"

// Lets the tests take a const char* argument out of a recorded signal with value<const char*>().
Q_DECLARE_METATYPE(const char*)

// The register class and its call layer over the stand-in driver, which
// the system's search finds here (the test's folder has no driver beside
// it): the handle's life, the library's use count, the readers, the JSON
// paths without an engine and the driver's enums as scripts see them.
class tst_VornFptr10 : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void lastRegisterUnloadsTheDriver();
    void destructionClosesAnOpenConnection();
    void createDestroysTheHandleItReplaces_data();
    void createDestroysTheHandleItReplaces();
    void callsAfterDestroyPassNoHandle();
    void dateTimesBeforeTheEpoch_data();
    void dateTimesBeforeTheEpoch();
    void bytesLongerThanTheFirstBuffer();
    void threadsCreateRegistersAtOnce();
    void unsupportedValueTypes_data();
    void unsupportedValueTypes();
    void jsonWithoutEngine();
    void enumsArePublishedInOrder();
    void enumLookups_data();
    void enumLookups();
    void enumObjects();
    void propertiesBesideSlots();

private:
    QStringList journal() const;
    QScriptValue run(const QString& code);
    // The register scripts reach as `k`.
    void makeRegister();

    QTemporaryDir m_dir;
    QString m_journal;
    // Declared last and therefore destroyed first, so the engine and what it owns are gone before
    // the folder with the journal is removed.
    QScriptEngine m_engine;
};

void tst_VornFptr10::initTestCase()
{
    // QSignalSpy looks up argument types by name at run time and could not record the const char*
    // arguments of s_msg without this.
    qRegisterMetaType<const char*>("const char*");
    QVERIFY(m_dir.isValid());
    m_journal = m_dir.filePath(QStringLiteral("journal.txt"));
    // Set before the first register is made, so that the driver finds the variable from its first
    // call on.
    qputenv("FPTR10_STANDIN_JOURNAL", QFile::encodeName(m_journal));
    makeRegister();
}

void tst_VornFptr10::init()
{
    QFile::remove(m_journal);
}

// newQObject() leaves ownership with C++ by default, so garbage collection does not delete the
// register and a test may delete it itself. Setting the property again replaces the reference to a
// deleted one.
void tst_VornFptr10::makeRegister()
{
    auto* fptr = new VornFptr10(&m_engine, &m_engine);
    m_engine.globalObject().setProperty(QStringLiteral("k"), m_engine.newQObject(fptr));
}

// A missing file gives an empty list, which is the normal state after init() as long as the driver
// has not been called.
QStringList tst_VornFptr10::journal() const
{
    QFile file(m_journal);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The exception state is cleared so that a snippet that throws does not affect the next one. The
// result is taken before that and holds the thrown value in such a case.
QScriptValue tst_VornFptr10::run(const QString& code)
{
    const QScriptValue result = m_engine.evaluate(code);
    m_engine.clearExceptions();
    return result;
}

// Follows the use count of the library. With k and second it is in use twice, and the end of
// second leaves it loaded. Deleting k unloads it, third loads it again, and the end of third's
// block unloads it once more.
void tst_VornFptr10::lastRegisterUnloadsTheDriver()
{
    // The engine's register keeps the driver loaded.
    QVERIFY(Fptr10Library::isLoaded());
    {
        fptr10wrapper second{QString()};
        QVERIFY(second.isUsable());
    }
    QVERIFY(Fptr10Library::isLoaded());
    // From here until makeRegister() the script's k refers to a deleted object and must not be
    // used.
    delete m_engine.globalObject().property(QStringLiteral("k")).toQObject();
    QVERIFY(!Fptr10Library::isLoaded());
    {
        fptr10wrapper third{QString()};
        QVERIFY(third.isUsable());
        QVERIFY(Fptr10Library::isLoaded());
        QCOMPARE(third.get_version_string(), QStringLiteral("10.99.0-standin"));
    }
    QVERIFY(!Fptr10Library::isLoaded());
    makeRegister();
    // Counts second, third and the new k. The first k was created in initTestCase(), and init()
    // has removed that line since.
    QCOMPARE(journal().count(QStringLiteral("libfptr_create")), 3);
}

void tst_VornFptr10::destructionClosesAnOpenConnection()
{
    {
        fptr10wrapper driver(QStringLiteral("  kassa-1 "));
        QCOMPARE(driver.call(Fptr10EntryPoints::open), 0);
    }
    const QStringList calls = journal();
    // The blanks around the name are cut off before the driver gets it, which leaves the 7
    // characters of kassa-1.
    QCOMPARE(calls.first(), QStringLiteral("libfptr_create_with_id [7] \"kassa-1\""));
    // The destructor asks for the connection, closes it and destroys the handle last, because
    // closing still needs the handle.
    QCOMPARE(calls.mid(calls.size() - 3),
             (QStringList{QStringLiteral("libfptr_is_opened"), QStringLiteral("libfptr_close"),
                          QStringLiteral("libfptr_destroy 1")}));
}

void tst_VornFptr10::createDestroysTheHandleItReplaces_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("created");
    QTest::newRow("create") << QStringLiteral("k.create()") << QStringLiteral("libfptr_create");
    QTest::newRow("createWithID") << QStringLiteral("k.createWithID(' b ')") << QStringLiteral("libfptr_create_with_id [1] \"b\"");
}

// Both ways of creating have to clear away the old handle first. The register is opened beforehand
// so that there is a connection to close, and the journal must show close and destroy ahead of the
// new creation. The new handle starts without a connection.
void tst_VornFptr10::createDestroysTheHandleItReplaces()
{
    QFETCH(QString, call);
    QFETCH(QString, created);
    QCOMPARE(run(QStringLiteral("k.open()")).toInt32(), 0);
    QCOMPARE(run(call).toInt32(), 0);
    QCOMPARE(journal(), (QStringList{QStringLiteral("libfptr_open"), QStringLiteral("libfptr_is_opened"),
                                     QStringLiteral("libfptr_close"), QStringLiteral("libfptr_destroy 1"), created}));
    QCOMPARE(run(QStringLiteral("k.isOpened")).toBool(), false);
}

// After destroy() the register answers by itself: -65535 for calls and for a second destroy, but
// false for isOpened and 0 for resetError and getParamInt. The journal has the one destroy and
// nothing after it.
void tst_VornFptr10::callsAfterDestroyPassNoHandle()
{
    QCOMPARE(run(QStringLiteral("[k.destroy(), k.beep(), k.isOpened, k.resetError(), k.setParam(65536, 'x'),"
                                " k.getParamInt(65536), k.destroy()].join()"))
                 .toString(),
             QStringLiteral("0,-65535,false,0,-65535,0,-65535"));
    QCOMPARE(journal(), QStringList{QStringLiteral("libfptr_destroy 1")});
    // -1 is the driver's own answer to a beep without a connection. It differs from the -65535 of
    // a missing handle and so shows that the new handle is in use.
    QCOMPARE(run(QStringLiteral("[k.create(), k.beep()].join()")).toString(), QStringLiteral("0,-1"));
    QCOMPARE(journal().mid(1), (QStringList{QStringLiteral("libfptr_create"), QStringLiteral("libfptr_beep")}));
}

void tst_VornFptr10::dateTimesBeforeTheEpoch_data()
{
    QTest::addColumn<QDateTime>("written");
    QTest::addColumn<QDateTime>("read");
    const QDateTime epoch = QDateTime::fromTime_t(0);
    const QDateTime later(QDate(2024, 5, 6), QTime(7, 8, 9), Qt::LocalTime);
    QTest::newRow("after") << later << later;
    // The moment is midnight UTC on 30 December 1969, far enough back that the local date lies
    // before the epoch in any time zone.
    QTest::newRow("before") << QDateTime(QDate(1969, 12, 31), QTime(0, 0), Qt::UTC).toLocalTime().addDays(-1) << epoch;
    QTest::newRow("never set") << QDateTime() << epoch;
}

void tst_VornFptr10::dateTimesBeforeTheEpoch()
{
    QFETCH(QDateTime, written);
    QFETCH(QDateTime, read);
    fptr10wrapper driver{QString()};
    // The row "never set" writes nothing, so the reading below meets a parameter without a value.
    // It has to give the epoch then, as it does for a date before the epoch.
    if (written.isValid())
        QCOMPARE(driver.set_datetime(fptr10wrapper::ParamKind::Ordinary, 65590, written), 0);
    QCOMPARE(driver.get_param_datetime(65590), read);
}

void tst_VornFptr10::bytesLongerThanTheFirstBuffer()
{
    fptr10wrapper driver{QString()};
    QByteArray bytes(300, '\0');
    // char(i) starts again after 255, so the 300 bytes contain all byte values and zeros in the
    // middle. A reader that stopped at a zero would give a shorter array.
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i);
    QCOMPARE(driver.set_bytearray(fptr10wrapper::ParamKind::Ordinary, 65557, bytes), 0);
    // Drops the line of the write, leaving the two readings for the comparison.
    QFile::remove(m_journal);
    QCOMPARE(driver.get_param_bytearray(65557), bytes);
    // The first call offers 128 bytes. The driver has 300, and the second call offers exactly
    // that, with no extra place for a terminator as texts have.
    QCOMPARE(journal(), (QStringList{QStringLiteral("libfptr_get_param_bytearray 65557 128"),
                                     QStringLiteral("libfptr_get_param_bytearray 65557 300")}));
}

// Registers of script threads come and go at once; the last one unloads
// the driver while another may be loading it.
void tst_VornFptr10::threadsCreateRegistersAtOnce()
{
    // As long as k exists the library stays loaded, and the threads would not get to test loading
    // and unloading against each other.
    delete m_engine.globalObject().property(QStringLiteral("k")).toQObject();
    // Changed while no other thread is running, as the environment must not be modified while
    // threads read it. The 8 threads with 200 registers each would otherwise journal 1600 lives.
    qunsetenv("FPTR10_STANDIN_JOURNAL");
    std::atomic<int> unusable{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&unusable] {
            for (int i = 0; i < 200; ++i) {
                fptr10wrapper driver{QString()};
                // A beep answered with -1 came from the driver, so the handle and the function
                // behind it were both good at that moment. A library unloaded too early would show
                // up here.
                if (!driver.isUsable() || driver.call(Fptr10EntryPoints::beep) != -1)
                    ++unusable;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    qputenv("FPTR10_STANDIN_JOURNAL", QFile::encodeName(m_journal));
    QCOMPARE(unusable.load(), 0);
    // With all threads joined, no register is left and the use count must be back at zero.
    QVERIFY(!Fptr10Library::isLoaded());
    makeRegister();
}

// function and warning describe the message the register has to send. The JSON tasks leave both
// empty because they are refused without one. The number and name in a warning are those of the
// QVariant type, such as 9 for a QVariantList.
void tst_VornFptr10::unsupportedValueTypes_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("function");
    QTest::addColumn<QString>("warning");
    QTest::newRow("undefined") << QStringLiteral("k.setParam(65536, undefined)") << QStringLiteral("setParam")
                               << QStringLiteral("тип данных '0' () не поддерживается");
    QTest::newRow("list") << QStringLiteral("k.setUserParam(1021, [1])") << QStringLiteral("setUserParam")
                          << QStringLiteral("тип данных '9' (QVariantList) не поддерживается");
    QTest::newRow("map") << QStringLiteral("k.setNonPrintableParam(1, {a: 1})") << QStringLiteral("setNonPrintableParam")
                         << QStringLiteral("тип данных '8' (QVariantMap) не поддерживается");
    QTest::newRow("settings as number") << QStringLiteral("k.setSettings(5.5)") << QStringLiteral("setSettings")
                                        << QStringLiteral("тип данных '6' (double) не поддерживается");
    QTest::newRow("json task as list") << QStringLiteral("k.processJson([1, 2])") << QString() << QString();
    QTest::newRow("json task as number") << QStringLiteral("k.processJsonSet(3)") << QString() << QString();
}

void tst_VornFptr10::unsupportedValueTypes()
{
    QFETCH(QString, call);
    QFETCH(QString, function);
    QFETCH(QString, warning);
    auto* fptr = m_engine.globalObject().property(QStringLiteral("k")).toQObject();
    QSignalSpy messages(fptr, SIGNAL(s_msg(const char*, int, const char*, const QString&, int)));
    // A stale driver error must not come back as the task's result.
    run(QStringLiteral("k.beep()"));
    // The beep on a register without a connection has left error 2 in the driver. If the refused
    // call passed that on, the next comparison would see 2 instead of -65534.
    QCOMPARE(run(QStringLiteral("k.errorCode")).toInt32(), 2);
    QFile::remove(m_journal);
    QCOMPARE(run(call).toInt32(), -65534);
    // The value is turned down before any driver function is called.
    QCOMPARE(journal(), QStringList());
    if (function.isEmpty()) {
        QCOMPARE(messages.count(), 0);
        return;
    }
    QCOMPARE(messages.count(), 1);
    QCOMPARE(QString::fromLatin1(messages[0][2].value<const char*>()), function);
    QCOMPARE(messages[0][3].toString(), warning);
    QCOMPARE(messages[0][4].toInt(), 0);
}

// Without an engine there is no JSON.stringify or JSON.parse to use, so the settings go through
// QVariantMap both ways. The map sorts its keys, which puts Model ahead of Port whatever order
// they were given in. The resulting text has 22 characters.
void tst_VornFptr10::jsonWithoutEngine()
{
    VornFptr10 fptr(nullptr, nullptr);
    QSignalSpy messages(&fptr, SIGNAL(s_msg(const char*, int, const char*, const QString&, int)));
    QCOMPARE(fptr.setSettings(QVariantMap{{QStringLiteral("Port"), 2}, {QStringLiteral("Model"), 500}}), 0);
    QCOMPARE(journal().last(), QStringLiteral("libfptr_set_settings [22] \"{\"Model\":500,\"Port\":2}\""));
    QCOMPARE(fptr.getSettings().toMap().value(QStringLiteral("Port")).toInt(), 2);
    QCOMPARE(fptr.setParamStr(65645, QStringLiteral("no json")), 0);
    // A text that is no JSON comes back unchanged, and one message from processJsonGet explains
    // the parse error.
    QCOMPARE(fptr.processJsonGet(), QVariant(QStringLiteral("no json")));
    QCOMPARE(messages.count(), 1);
    QCOMPARE(QString::fromLatin1(messages[0][2].value<const char*>()), QStringLiteral("processJsonGet"));
    QVERIFY(messages[0][3].toString().startsWith(QStringLiteral("ошибка fromJson: ")));
    QCOMPARE(fptr.setParamStr(65645, QString()), 0);
    // An empty text is not treated as a parse error: it gives an object with the driver's current
    // error code.
    QCOMPARE(fptr.processJsonGet(), QVariant(QVariantMap{{QStringLiteral("errorCode"), 0}}));
}

void tst_VornFptr10::enumsArePublishedInOrder()
{
    const QMetaObject& meta = VornFptr10::staticMetaObject;
    // The offset leaves out enums of base classes. Adding, removing or moving an enum at either
    // end has to be followed up in these three checks.
    QCOMPARE(meta.enumeratorCount() - meta.enumeratorOffset(), 66);
    QCOMPARE(QLatin1String(meta.enumerator(meta.enumeratorOffset()).name()), QLatin1String("libfptr_error"));
    QCOMPARE(QLatin1String(meta.enumerator(meta.enumeratorCount() - 1).name()), QLatin1String("libfptr_time_zone"));
    // A key found without its enum must name one value only.
    QSet<QByteArray> keys;
    int count = 0;
    for (int i = meta.enumeratorOffset(); i < meta.enumeratorCount(); ++i) {
        for (int k = 0; k < meta.enumerator(i).keyCount(); ++k, ++count)
            keys.insert(meta.enumerator(i).key(k));
    }
    // The set drops repeated keys, so equal numbers mean that no key occurs twice across the
    // enums.
    QCOMPARE(keys.size(), count);
}

void tst_VornFptr10::enumLookups_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("result");
    QTest::newRow("key of an enum") << "k.get_enum('libfptr_param', 'LIBFPTR_PARAM_JSON_DATA')" << "65645";
    QTest::newRow("key alone") << "k.get_enum('LIBFPTR_PARAM_JSON_DATA')" << "65645";
    // The key exists, but in another enum, and naming an enum limits the search to it.
    QTest::newRow("key not in the enum") << "k.get_enum('libfptr_error', 'LIBFPTR_PARAM_TEXT')" << "-1";
    QTest::newRow("enum unknown") << "k.get_enum('libfptr_nothing', 'LIBFPTR_OK')" << "-1";
    QTest::newRow("enum name is exact") << "k.get_enum('LIBFPTR_ERROR', 'LIBFPTR_OK')" << "-1";
    QTest::newRow("setting by suffix") << "k.get_enum('libfptr_setting', 'LIBFPTR_SETTING_BT_AUTOENABLE')"
                                       << "AutoEnableBluetooth";
    // The settings enum is found in any case, unlike libfptr_error in the row "enum name is
    // exact".
    QTest::newRow("setting name without case") << "k.get_enum('LIBFPTR_SETTING', 'LIBFPTR_SETTING_MODEL')" << "Model";
    // LIBFPTR_SETTING_ is 16 characters long. The lookup skips that many without comparing them
    // and then matches the rest regardless of case.
    QTest::newRow("any 16 characters before the suffix")
        << "k.get_enum('libfptr_setting', '0123456789abcdefbt_autoenable')" << "AutoEnableBluetooth";
    QTest::newRow("suffix with its plural name") << "k.get_enum('libfptr_setting', 'LIBFPTR_SETTING_VALIDATE_MARK_WITH_FNM_ONLY')"
                                                 << "ValidateMarksWithFnmOnly";
    QTest::newRow("setting without suffix") << "k.get_enum('libfptr_setting', 'LIBFPTR_SETTING_TIME_ZONE')" << "-1";
    QTest::newRow("setting key alone") << "k.get_enum('LIBFPTR_SETTING_ACCESS_PASSWORD')" << "AccessPassword";
    QTest::newRow("unknown key alone") << "k.get_enum('LIBFPTR_NOTHING')" << "-1";
    QTest::newRow("marker key of a shared value") << "k.get_enum('libfptr_param', 65536)" << "LIBFPTR_PARAM_FIRST";
    QTest::newRow("value of an enum") << "k.get_enum('libfptr_port', 2)" << "LIBFPTR_PORT_TCPIP";
    // A value that no key has gives an empty text, and String() makes sure an undefined or null
    // would show as a word instead.
    QTest::newRow("value without key") << "String(k.get_enum('libfptr_port', 77))" << "";
    // Looking up a value in an unknown enum answers a text, whereas looking up a key there answers
    // -1.
    QTest::newRow("value of an unknown enum") << "k.get_enum('libfptr_nothing', 1)" << "no found";
}

void tst_VornFptr10::enumLookups()
{
    QFETCH(QString, call);
    QFETCH(QString, result);
    QCOMPARE(run(call).toString(), result);
}

void tst_VornFptr10::enumObjects()
{
    // The settings object uses keys with the L and the quotes as part of the name, so a script has
    // to reach them with brackets.
    QCOMPARE(run(QStringLiteral("var s = k.get_enums('LIBFPTR_SETTING'); [s.mapName, s['L\"AutoEnableBluetooth\"'],"
                                " Object.keys(s).length, Object.keys(s)[0]].join()"))
                 .toString(),
             QStringLiteral("VornFptr10::libfptr_setting,AutoEnableBluetooth,37,L\"LibraryPath\""));
    // getFlag() goes the other way, from the value 2 back to its key.
    QCOMPARE(run(QStringLiteral("var e = k.get_enums('libfptr_error'); [e.mapName, e.LIBFPTR_OK,"
                                " e.LIBFPTR_ERROR_NO_CONNECTION, e.getFlag(2)].join()"))
                 .toString(),
             QStringLiteral("VornFptr10::libfptr_error,0,2,LIBFPTR_ERROR_NO_CONNECTION"));
    // An unknown enum does not throw: the object has a property with the requested name that holds
    // the message. The upper-case spelling counts as unknown here.
    QCOMPARE(run(QStringLiteral("k.get_enums('LIBFPTR_ERROR').LIBFPTR_ERROR")).toString(),
             QStringLiteral("enum VornFptr10::LIBFPTR_ERROR no found"));
}

void tst_VornFptr10::propertiesBesideSlots()
{
    // isOpened and errorCode are read as properties, close() is called. The array is filled from
    // left to right, so isOpened is seen once before and once after closing.
    QCOMPARE(run(QStringLiteral("k.open(); [k.isOpened, k.errorCode, k.close(), k.isOpened].join()")).toString(),
             QStringLiteral("true,0,0,false"));
    // Without an argument errorDescription() describes the last error, with one the code passed
    // in. lib() is the bare file name because the system's search found the driver.
    QCOMPARE(run(QStringLiteral("[k.errorDescription(), k.errorDescription(2), k.lib()].join('|')")).toString(),
             QStringLiteral("Ошибок нет|Нет связи|libfptr10.so"));
}

QTEST_GUILESS_MAIN(tst_VornFptr10)
#include "tst_vornfptr10.moc"
