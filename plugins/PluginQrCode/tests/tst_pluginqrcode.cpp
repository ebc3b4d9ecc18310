/*
 * Runs script snippets in a live post that has loaded the plug-in and compares the results with
 * expected texts. initTestCase() starts the server and one post whose `plugin` and `qr` variables
 * the tests share; run() evaluates each snippet there. Script errors are mostly caught inside the
 * snippets and turned into texts, so a test can compare error name and message.
 */
#include <QtTest>

#include <QScriptEngine>

#include "posthost.h"

// The QrCode constructor as a post's script gets it from
// post.loadPlugin("PluginQrCode") in the service edition: SVG texts of
// known codes byte for byte, the argument checks and the refusal of bitmaps
// without a GUI.
class tst_PluginQrCode : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase() once, init() before each test function or data row, and
    // cleanupTestCase() at the end. A slot ending in _data fills the rows for the test of the same
    // name.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void pluginObjectAndConstructor();
    void svgOfKnownTexts_data();
    void svgOfKnownTexts();
    void svgShape_data();
    void svgShape();
    void negativeBorderGivesNothing();
    void hugeBorderOnlyMovesTheCode();
    void tooLongTextIsAnError();
    void bitmapsRefusedOutsideTheGui_data();
    void bitmapsRefusedOutsideTheGui();
    void setupInstallsNoValueTypes();
    void installNeedsTheEngine();

private:
    QScriptValue run(const QString& code);

    PostHost m_host;
    VornPost* m_post = nullptr;
};

void tst_PluginQrCode::initTestCase()
{
    // A failed check in initTestCase() keeps the test functions from running, so they can rely on
    // m_post being set.
    QVERIFY(m_host.startServer());
    m_post = m_host.startPost(QStringLiteral("p1"),
                              "var plugin = post.loadPlugin('PluginQrCode');\nvar qr = new QrCode();\n");
    QVERIFY(m_post);
}

void tst_PluginQrCode::cleanupTestCase()
{
    m_host.stop();
}

void tst_PluginQrCode::init()
{
    run(QStringLiteral("var caught = '';"));
}

QScriptValue tst_PluginQrCode::run(const QString& code)
{
    QScriptEngine* engine = m_post->scriptEngine();
    const QScriptValue result = engine->evaluate(code);
    // Clears an uncaught script error so that it doesn't linger in the shared engine for the next
    // snippet. The result was taken before, and for a throwing snippet it is the error value.
    engine->clearExceptions();
    return result;
}

void tst_PluginQrCode::pluginObjectAndConstructor()
{
    QCOMPARE(run(QStringLiteral("plugin.objectName + ' ' + plugin.objects()")).toString(),
             QStringLiteral("pluginQrCode QrCode"));
    // The function's name and its declared argument count joined: "QrCode" and 1.
    QCOMPARE(run(QStringLiteral("QrCode.name + QrCode.length")).toString(), QStringLiteral("QrCode1"));
    // The constructor's argument becomes the object name; without one it is "qrcode".
    QCOMPARE(run(QStringLiteral("qr.objectName + ' ' + new QrCode('label').objectName")).toString(),
             QStringLiteral("qrcode label"));
    // The constructor can be called but isn't enumerable, so Object.keys() of the global object
    // doesn't list it and indexOf() gives -1.
    QCOMPARE(run(QStringLiteral("Object.keys(this).indexOf('QrCode')")).toInt32(), -1);
}

void tst_PluginQrCode::svgOfKnownTexts_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("golden");
    // The golden files carry the border in their names, so a row and its file must agree: border 0
    // goes with "vorn-0.svg".
    QTest::newRow("empty text, default border") << "qr.svg_QrCode('')" << "empty-3.svg";
    QTest::newRow("latin text, border 0") << "qr.svg_QrCode('Vorn', 0)" << "vorn-0.svg";
    QTest::newRow("cyrillic text, border 4") << "qr.svg_QrCode('Касса 1', 4)" << "kassa-4.svg";
    QTest::newRow("URL, default border") << "qr.svg_QrCode('http://127.0.0.1:8080/sample/')" << "url-3.svg";
}

void tst_PluginQrCode::svgOfKnownTexts()
{
    QFETCH(QString, call);
    QFETCH(QString, golden);
    QFile file(QStringLiteral(QR_GOLDEN_DIR "/") + golden);
    // Opened without the Text flag, so line ends are compared as they are stored.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(run(call).toString().toUtf8(), file.readAll());
}

void tst_PluginQrCode::svgShape_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("border");
    QTest::addColumn<int>("side");
    // The side is the code's size plus twice the border: 21 + 2 * 3 = 27.
    QTest::newRow("version 1") << "" << 3 << 27;
    QTest::newRow("version 1, no border") << "1" << 0 << 21;
    // 100 bytes at high error correction need version 10, which has 17 + 4 * 10 = 57 modules; with
    // border 2 on each side that makes 61.
    QTest::newRow("bigger version") << QString(100, QLatin1Char('x')) << 2 << 61;
}

// The frame of the text: one white rect, one black path whose first piece
// is the dark corner of the top-left finder pattern.
void tst_PluginQrCode::svgShape()
{
    QFETCH(QString, text);
    QFETCH(int, border);
    QFETCH(int, side);
    const QString svg = run(QStringLiteral("qr.svg_QrCode('%1', %2)").arg(text).arg(border)).toString();
    QVERIFY(svg.startsWith(QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE svg PUBLIC")));
    // One arg() call fills both %1 places, so this also checks that the picture is square.
    QVERIFY(svg.contains(QStringLiteral("viewBox=\"0 0 %1 %1\" stroke=\"none\">\n").arg(side)));
    // The trailing " M" proves that a second piece follows after exactly one space.
    QVERIFY(svg.contains(QStringLiteral("\t<path d=\"M%1,%1h1v1h-1z M").arg(border)));
    QVERIFY(svg.endsWith(QLatin1String("\" fill=\"#000000\"/>\n</svg>")));
}

void tst_PluginQrCode::negativeBorderGivesNothing()
{
    // The value of the try block is the value of the snippet. Had the call thrown, the text would
    // begin with "thrown " and the comparison would fail.
    QCOMPARE(run(QStringLiteral("try { qr.svg_QrCode('Vorn', -1) } catch (e) { 'thrown ' + e }")).toString(),
             QString());
}

// The border's cells are all light: a border far beyond any screen costs
// nothing and only shifts the pieces.
void tst_PluginQrCode::hugeBorderOnlyMovesTheCode()
{
    const QString svg = run(QStringLiteral("qr.svg_QrCode('Vorn', 2000000000)")).toString();
    // 21 + 2 * 2000000000 = 4000000021, beyond 32-bit signed range, so an int overflow in the side
    // would show here.
    QVERIFY(svg.contains(QLatin1String("viewBox=\"0 0 4000000021 4000000021\"")));
    QVERIFY(svg.contains(QLatin1String("d=\"M2000000000,2000000000h1v1h-1z M")));
}

void tst_PluginQrCode::tooLongTextIsAnError()
{
    // Joining 4001 empty elements gives 4000 letters, far above the 1273 bytes that the largest
    // code holds at high error correction.
    QCOMPARE(run(QStringLiteral("try { 'returned ' + qr.svg_QrCode(new Array(4001).join('z')) }"
                                " catch (e) { e.name + ': ' + e.message }"))
                 .toString(),
             QStringLiteral("TypeError: qrcodegen_encodeText: Err"));
}

void tst_PluginQrCode::bitmapsRefusedOutsideTheGui_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("error");
    const QString noGui = QStringLiteral("TypeError: нельзя использовать это функционал вне Gui");
    QTest::newRow("bitmap") << "qr.bmp_QrCode('Vorn')" << noGui;
    // The GUI refusal, not the border message, is expected: it shows which check comes first.
    QTest::newRow("bitmap, bad border") << "qr.bmp_QrCode('Vorn', -1)" << noGui;
    QTest::newRow("bitmap, point size 0") << "qr.bmp_QrCode('Vorn', 3, 0)" << noGui;
    QTest::newRow("file") << "qr.bmp_QrCode_file('Vorn', 'qr.png')" << noGui;
    // The file name is checked before the GUI, so this row gets its own message.
    QTest::newRow("file without a name") << "qr.bmp_QrCode_file('Vorn', '')" << "TypeError: fileName is empty";
}

void tst_PluginQrCode::bitmapsRefusedOutsideTheGui()
{
    QFETCH(QString, call);
    QFETCH(QString, error);
    // The "returned " prefix keeps a call that came back normally from passing for a thrown error.
    QCOMPARE(run(QStringLiteral("try { 'returned ' + %1 } catch (e) { e.name + ': ' + e.message }").arg(call))
                 .toString(),
             error);
    QVERIFY(!QFile::exists(QStringLiteral("qr.png")));
}

void tst_PluginQrCode::setupInstallsNoValueTypes()
{
    // Besides the two missing types, this checks that the setup script put the server's log
    // threshold back after setting it to 0.
    QCOMPARE(run(QStringLiteral("typeof QBitmap + typeof QPixmap + server.logTrsh")).toString(),
             QStringLiteral("undefinedundefined") + QString::number(m_host.server->logTrsh()));
}

void tst_PluginQrCode::installNeedsTheEngine()
{
    m_host.markLog();
    // The plug-in object is a QObject but no script engine, so the cast in install() gives null
    // and the call returns false.
    QCOMPARE(run(QStringLiteral("plugin.install(plugin)")).toString(), QStringLiteral("false"));
    QVERIFY(m_host.logHas(QStringLiteral("вызвать можно только как install(scriptEngine)  - отмена")));
}

VORN_POST_TEST_MAIN(tst_PluginQrCode)
#include "tst_pluginqrcode.moc"
