/*
 * Drives the QR bitmap calls of VornQrCode from script code and checks what comes back pixel by
 * pixel, error by error and file by file. initTestCase() puts a server object and the QR object
 * into one script engine, which the test functions then share. They go through call(), which
 * evaluates a line of script and hands back its value or its error.
 */
#include <QtTest>

#include <QBitmap>
#include <QImage>
#include <QScriptEngine>

#include "vornqrcode.h"

// The bitmap side of QrCode, which only a GUI host offers: an engine whose
// server says it runs with a GUI, in an application that has one.
class tst_VornQrCodeBitmap : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void bitmapOfTheModules();
    void refusals_data();
    void refusals();
    void files_data();
    void files();

private:
    QScriptValue call(const QString& code);

    // One engine serves the whole run, so globals set in initTestCase() stay visible to the later
    // tests.
    QScriptEngine m_engine;
    QTemporaryDir m_dir;
};

void tst_VornQrCodeBitmap::initTestCase()
{
    m_engine.globalObject().setProperty(QStringLiteral("server"), m_engine.evaluate(QStringLiteral("({gui: true})")));
    // newQObject() leaves ownership with C++ by default, so the script's garbage collector does
    // not delete this object.
    auto* qr = new VornQrCode(&m_engine, &m_engine);
    m_engine.globalObject().setProperty(QStringLiteral("qr"), m_engine.newQObject(qr));
}

QScriptValue tst_VornQrCodeBitmap::call(const QString& code)
{
    // When the code throws, evaluate() returns the error value itself. Clearing the exception
    // afterwards keeps one failed call from marking the engine for the next.
    const QScriptValue value = m_engine.evaluate(code);
    m_engine.clearExceptions();
    return value;
}

void tst_VornQrCodeBitmap::bitmapOfTheModules()
{
    const QVariant made = call(QStringLiteral("qr.bmp_QrCode('Vorn', 2, 3)")).toVariant();
    QVERIFY(made.canConvert<QBitmap>());
    const QImage image = made.value<QBitmap>().toImage();
    // 'Vorn' fits the smallest symbol, 21 modules a side. With a border of 2 modules and 3 pixels
    // per module that makes (21 + 2 * 2) * 3 = 75.
    QCOMPARE(image.size(), QSize(75, 75));
    // Border white, the finder pattern's corner black, its inner ring white.
    QCOMPARE(QColor(image.pixel(5, 5)), QColor(Qt::white));
    // The border takes pixels 0 to 5, module 0 takes 6 to 8 and module 1 starts at 9, so the
    // checks sit on both sides of each edge.
    QCOMPARE(QColor(image.pixel(6, 6)), QColor(Qt::black));
    QCOMPARE(QColor(image.pixel(8, 8)), QColor(Qt::black));
    QCOMPARE(QColor(image.pixel(9, 9)), QColor(Qt::white));
    QCOMPARE(QColor(image.pixel(74, 74)), QColor(Qt::white));
}

void tst_VornQrCodeBitmap::refusals_data()
{
    QTest::addColumn<QString>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("negative border") << "'x', -1" << "Border must be non-negative";
    QTest::newRow("border 101") << "'x', 101" << "Border max 100 px";
    QTest::newRow("negative point") << "'x', 3, -1" << "PixelSize must be non-negative";
    QTest::newRow("point 101") << "'x', 3, 101" << "PointSize max 100 px";
    QTest::newRow("point 0") << "'x', 3, 0" << "нельзя использовать это функционал вне Gui";
    // Joining 4001 empty elements puts a separator between each pair, which gives a text of 4000
    // characters, more than a QR code can hold.
    QTest::newRow("too long") << "new Array(4001).join('z')" << "qrcodegen_encodeText: Err";
}

void tst_VornQrCodeBitmap::refusals()
{
    QFETCH(QString, arguments);
    QFETCH(QString, error);
    // The script yields 'made' when nothing is thrown, so a missing refusal shows up as a readable
    // mismatch.
    QCOMPARE(call(QStringLiteral("try { qr.bmp_QrCode(%1); 'made' } catch (e) { e.name + ': ' + e.message }")
                      .arg(arguments))
                 .toString(),
             QStringLiteral("TypeError: ") + error);
}

void tst_VornQrCodeBitmap::files_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("saved");
    QTest::newRow("png") << "code.png" << true;
    QTest::newRow("no image format") << "code.nothing" << false;
}

void tst_VornQrCodeBitmap::files()
{
    QFETCH(QString, name);
    QFETCH(bool, saved);
    const QString path = m_dir.filePath(name);
    QCOMPARE(call(QStringLiteral("qr.bmp_QrCode_file('Vorn', '%1', 0, 1)").arg(path)).toBool(), saved);
    // The returned flag and the disk must agree: a refused format leaves no file behind.
    QCOMPARE(QFile::exists(path), saved);
    if (saved)
        QCOMPARE(QImage(path).size(), QSize(21, 21));
}

QTEST_MAIN(tst_VornQrCodeBitmap)
#include "tst_vornqrcodebitmap.moc"
