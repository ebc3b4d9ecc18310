/*
 * Runs short script expressions against the loaded plug-in and compares their results as text.
 * initTestCase() starts a server and one post whose script stores the plug-in object in the global
 * u; run() then evaluates code in that post's engine, so the tests share u and the engine's state.
 * The table rows cover the path from script number through slot argument to returned value.
 */
#include <QtTest>

#include <QScriptEngine>

#include "posthost.h"

// The object a post's script gets from post.loadPlugin("PluginUno201e"):
// what its slots hand back to scripts, which see numbers as doubles.
class tst_PluginUno201e : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void loadsAsTheObjectItself();
    void scriptCalls_data();
    void scriptCalls();

private:
    QString run(const QString& code);

    PostHost m_host;
    // Set by initTestCase() and not deleted here; run() needs it to be non-null.
    VornPost* m_post = nullptr;
};

void tst_PluginUno201e::initTestCase()
{
    QVERIFY(m_host.startServer());
    m_post = m_host.startPost(QStringLiteral("p1"), "var u = post.loadPlugin('PluginUno201e');\n");
    QVERIFY(m_post);
}

void tst_PluginUno201e::cleanupTestCase()
{
    m_host.stop();
}

// A script that throws yields its error as the result text, so the comparison shows the message.
// Clearing the exception keeps it from carrying over into the next row.
QString tst_PluginUno201e::run(const QString& code)
{
    QScriptEngine* engine = m_post->scriptEngine();
    const QString result = engine->evaluate(code).toString();
    engine->clearExceptions();
    return result;
}

void tst_PluginUno201e::loadsAsTheObjectItself()
{
    QCOMPARE(run(QStringLiteral("u.objectName")), QStringLiteral("uno201utils"));
    QCOMPARE(run(QStringLiteral("typeof u.install")), QStringLiteral("undefined"));
    // Two typeof results joined: "undefined" for HID, then "function" for the slot.
    QCOMPARE(run(QStringLiteral("typeof HID + typeof u.f16Tof32")), QStringLiteral("undefinedfunction"));
}

void tst_PluginUno201e::scriptCalls_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("result");
    QTest::newRow("hex padded") << "u.toStrHex(255, 4)" << "00FF";
    QTest::newRow("hex of a negative") << "u.toStrHex(-1, 4)" << "FFFFFFFF";
    QTest::newRow("hex wider than asked") << "u.toStrHex(0x12345, 2)" << "12345";
    // The top five bits of 0xF87B are 31, which is -1 in two's complement, and the low eleven are
    // 123: 123 / 10 = 12.3.
    QTest::newRow("word to text") << "u.f16Tof32(0xF87B)" << "1.23e+01";
    QTest::newRow("zero word to text") << "u.f16Tof32(0)" << "0.00e+00";
    QTest::newRow("smallest word to text") << "u.f16Tof32(0x800A)" << "1.00e-15";
    QTest::newRow("number to hex word") << "u.f32Tof16Hex(12.34)" << "F87B";
    QTest::newRow("minus one to hex word") << "u.f32Tof16Hex(-1)" << "F79C";
    QTest::newRow("NaN to hex word") << "u.f32Tof16Hex(NaN)" << "F800";
    QTest::newRow("infinity to hex word") << "u.f32Tof16Hex(Infinity)" << "6BE7";
    QTest::newRow("minus infinity to hex word") << "u.f32Tof16Hex(-Infinity)" << "6C19";
    // 1000 is stored as 100 * 10^1, so the word is (1 << 11) + 100 = 2148.
    QTest::newRow("number to word") << "u._float2int(1000)" << "2148";
    QTest::newRow("word to number") << "u._int2float(0xF9F4)" << "50";
    // Only the low 16 bits count: 0xF064 is 100 * 10^-1 after sign extension...
    QTest::newRow("high bits ignored") << "u._int2float(0x1F064)" << "1";
    QTest::newRow("trim") << "u.trim('  a b \\t')" << "a b";
}

void tst_PluginUno201e::scriptCalls()
{
    QFETCH(QString, code);
    QFETCH(QString, result);
    QCOMPARE(run(code), result);
}

VORN_POST_TEST_MAIN(tst_PluginUno201e)
#include "tst_pluginuno201e.moc"
