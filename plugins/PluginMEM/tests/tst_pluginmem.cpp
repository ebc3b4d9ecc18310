/*
 * Drives the plug-in through script code in one post, and compares what scripts see with the
 * process's own figures. initTestCase starts the server and the post and leaves the script
 * variable `mem` behind, on which the later tests rely. Since that object lives through the whole
 * run, init() sets the period back before each test. The last two tests make the process grow in
 * order to tell a held reading from a new one.
 */
#include <QtTest>

#include <QScriptEngine>
#include <vector>

#include "posthost.h"

// The memory plug-in loaded by a post script of a real server: the host's
// own status figures, held for a period, keys in ordinal order.
class tst_PluginMem : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void theObjectIsThePlugin();
    void residentSizeCarriesItsUnit();
    void periodBounds_data();
    void periodBounds();
    void missingKey();
    void keysInOrdinalOrder();
    void readingHeldForThePeriod();
    void readAgainAfterTheHostStops();

private:
    // An exception comes back as the thrown value.
    QScriptValue eval(const QString& code) { return m_post->scriptEngine()->evaluate(code); }
    QString text(const QString& code) { return eval(code).toString(); }

    PostHost m_host;
    VornPost* m_post = nullptr;
};

void tst_PluginMem::initTestCase()
{
    QVERIFY(m_host.startServer());
    // As in the programs: the server is the application's child, where the
    // plug-in finds it as the parent of its object.
    m_host.server->setParent(QCoreApplication::instance());
    m_post = m_host.startPost(QStringLiteral("mem"));
    QCOMPARE(text(QStringLiteral("var mem = post.loadPlugin('PluginMEM'); typeof mem")), QStringLiteral("object"));
}

void tst_PluginMem::cleanupTestCase()
{
    m_host.stop();
}

// Runs before each data row too, so a refused period is seen to leave 1000 in place.
void tst_PluginMem::init()
{
    eval(QStringLiteral("mem.period = 1000"));
}

void tst_PluginMem::theObjectIsThePlugin()
{
    QCOMPARE(text(QStringLiteral("mem.objectName")), QStringLiteral("pluginMEM"));
    // install and the private slots must stay out of a script's reach.
    QCOMPARE(text(QStringLiteral("[typeof mem.install, typeof mem.getProcRevision, typeof mem.deinit].join()")),
             QStringLiteral("undefined,undefined,undefined"));
    // The second load is expected not to be === mem, which would give "true"; its objectName is
    // read instead.
    QCOMPARE(text(QStringLiteral("post.loadPlugin('PluginMEM') === mem || post.loadPlugin('PluginMEM').objectName")),
             QStringLiteral("pluginMEM"));
    QVERIFY(m_host.server->findChildren<QObject*>().contains(m_host.plugin(QStringLiteral("PluginMEM"))));
}

void tst_PluginMem::residentSizeCarriesItsUnit()
{
    const QString rss = text(QStringLiteral("mem.procInfoValByKey('VmRSS')"));
    QVERIFY2(QRegularExpression(QStringLiteral("^[1-9][0-9]* kB$")).match(rss).hasMatch(), qPrintable(rss));
    QCOMPARE(text(QStringLiteral("mem.map.VmRSS")), rss);
    QCOMPARE(text(QStringLiteral("mem.procInfoValByKey('Pid')")), QString::number(QCoreApplication::applicationPid()));
    QVERIFY(eval(QStringLiteral("mem.existProcInfoKey('Threads')")).toBool());
}

void tst_PluginMem::periodBounds_data()
{
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("read");
    // 9 is just below the least accepted value, 10, so the 1000 set by init() remains.
    QTest::newRow("below the floor") << 9 << 1000;
    QTest::newRow("the floor") << 10 << 10;
    QTest::newRow("the ceiling") << 5000 << 5000;
    QTest::newRow("above the ceiling") << 5001 << 1000;
    QTest::newRow("negative") << -1 << 1000;
}

void tst_PluginMem::periodBounds()
{
    QFETCH(int, written);
    QFETCH(int, read);
    // Written as a property and read by the method, then the other way round, so both ways into
    // the plug-in are covered.
    QCOMPARE(eval(QStringLiteral("mem.period = %1; mem.getPeriod()").arg(written)).toInt32(), read);
    QCOMPARE(eval(QStringLiteral("mem.setPeriod(%1); mem.period").arg(written)).toInt32(), read);
}

void tst_PluginMem::missingKey()
{
    QCOMPARE(text(QStringLiteral("typeof mem.procInfoValByKey('NoSuchKey')")), QStringLiteral("undefined"));
    QCOMPARE(eval(QStringLiteral("mem.existProcInfoKey('NoSuchKey')")).toBool(), false);
    QCOMPARE(eval(QStringLiteral("mem.existProcInfoKey('vmrss')")).toBool(), false);
}

void tst_PluginMem::keysInOrdinalOrder()
{
    const QString all = text(QStringLiteral("mem.allKeys"));
    QCOMPARE(text(QStringLiteral("mem.getAllKeys()")), all);
    const QStringList keys = all.split(QLatin1Char(' '));
    QVERIFY(!all.endsWith(QLatin1Char(' ')));
    QVERIFY(!keys.contains(QString()));
    QVERIFY(keys.contains(QStringLiteral("VmRSS")));
    QStringList ordinal = keys;
    // QString's < compares code units, the order in which QMap keeps the keys.
    std::sort(ordinal.begin(), ordinal.end());
    QCOMPARE(keys, ordinal);
    // The kernel's lower-case keys come after every capitalised one.
    QVERIFY(keys.indexOf(QStringLiteral("voluntary_ctxt_switches")) > keys.indexOf(QStringLiteral("VmRSS")));
    // Script sort() compares as text by code unit too, so it must give the same order.
    QCOMPARE(text(QStringLiteral("Object.keys(mem.map).sort().join(' ')")), all);
}

void tst_PluginMem::readingHeldForThePeriod()
{
    // The longest period allowed, so that the growth below falls within it.
    eval(QStringLiteral("mem.period = 5000"));
    const QString before = text(QStringLiteral("mem.getMap(); mem.procInfoValByKey('VmRSS')"));
    // 64 MiB touched page by page: the resident size grows by as much.
    std::vector<char> grown(64 << 20, 1);
    QCOMPARE(text(QStringLiteral("mem.procInfoValByKey('VmRSS')")), before);
    eval(QStringLiteral("mem.period = 10"));
    // Retried, because a query within 10 ms of the last reading still gives the old figure.
    QTRY_VERIFY(text(QStringLiteral("mem.procInfoValByKey('VmRSS')")) != before);
    // Reading the vector here keeps its memory in use until the check is done.
    QVERIFY(grown.back() == 1);
}

void tst_PluginMem::readAgainAfterTheHostStops()
{
    // Calling stop() by name reaches the plug-in's deinit(), which drops the file object but keeps
    // the map.
    QMetaObject::invokeMethod(m_host.server.data(), "stop");
    // The file object is gone; a due reading makes it again.
    eval(QStringLiteral("mem.period = 10"));
    const QString before = text(QStringLiteral("mem.procInfoValByKey('VmRSS')"));
    std::vector<char> grown(64 << 20, 1);
    QTRY_VERIFY(text(QStringLiteral("mem.procInfoValByKey('VmRSS')")) != before);
    QVERIFY(eval(QStringLiteral("mem.existProcInfoKey('VmRSS')")).toBool());
    QVERIFY(grown.back() == 1);
}

VORN_POST_TEST_MAIN(tst_PluginMem)
#include "tst_pluginmem.moc"
