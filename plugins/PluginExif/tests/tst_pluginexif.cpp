/*
 * Builds small JPEG files tag by tag, has a post's script read them through exif.info and compares
 * the text the script gives back. One host and one post serve the whole run: initTestCase starts
 * them and keeps the plug-in object in the script's global exif, and run() evaluates each snippet
 * in that same engine. Files go through write(), which returns the path to place in the snippet.
 * The table-driven tests pair a data function with a test that runs once for each row, so a new
 * tag value or failing call usually needs just a row.
 */
#include <QtTest>

#include <QScriptEngine>

#include "exifjpegbuilder.h"
#include "posthost.h"

using B = ExifJpegBuilder;

// exif.info(img) as a post's script calls it after
// post.loadPlugin("PluginExif"), on JPEG files the test writes.
class tst_PluginExif : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void infoIsAHiddenFunction();
    void everyKeyInOrder();
    void absentTagsGiveTheDefaults();
    void enumeratedTexts_data();
    void enumeratedTexts();
    void gpsNeedsBothDirections_data();
    void gpsNeedsBothDirections();
    void makeIsLatin1AndArtistUtf8();
    void fileInfoObjectNamesTheFile();
    void errors_data();
    void errors();

private:
    QString run(const QString& code);
    static QString write(const QString& name, const QByteArray& bytes);
    static QString utcIso(int y, int mo, int d, int h, int mi, int s);

    // Stays up from initTestCase to cleanupTestCase, so script globals outlive a test; each
    // snippet that uses t assigns it first.
    PostHost m_host;
    // Set by initTestCase and not deleted here. run() uses it unchecked, which holds because
    // QtTest skips the test functions when initTestCase fails.
    VornPost* m_post = nullptr;
};

void tst_PluginExif::initTestCase()
{
    QVERIFY(m_host.startServer());
    // The script declares exif at its top level, which makes it a global that later evaluations in
    // the engine can see.
    m_post = m_host.startPost(QStringLiteral("p1"), "var exif = post.loadPlugin('PluginExif');\n");
    QVERIFY(m_post);
}

void tst_PluginExif::cleanupTestCase()
{
    m_host.stop();
}

// An uncaught script error does not stop the test: evaluate() returns the error object and its
// text becomes the result, so the caller's comparison shows what went wrong. The pending exception
// is then cleared so that it cannot reach the next snippet.
QString tst_PluginExif::run(const QString& code)
{
    QScriptEngine* engine = m_post->scriptEngine();
    const QString result = engine->evaluate(code).toString();
    engine->clearExceptions();
    return result;
}

QString tst_PluginExif::write(const QString& name, const QByteArray& bytes)
{
    PostHost::writeFile(QStringLiteral("data/") + name, bytes);
    return PostHost::path(QStringLiteral("data/") + name);
}

// The tags hold no time zone and are read as local time, while JSON.stringify writes a script Date
// in UTC with milliseconds. Converting the expected value the same way keeps the test independent
// of the machine's zone: at UTC+3, 14:30:00 becomes 11:30:00.000Z.
QString tst_PluginExif::utcIso(int y, int mo, int d, int h, int mi, int s)
{
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime).toUTC().toString(Qt::ISODateWithMs);
}

void tst_PluginExif::infoIsAHiddenFunction()
{
    QCOMPARE(run(QStringLiteral("exif.objectName + typeof exif.info + exif.info.length")),
             QStringLiteral("exiffunction0"));
    // -1 means that info is not enumerable, so a script looping over the object's keys does not
    // meet it.
    QCOMPARE(run(QStringLiteral("Object.keys(exif).indexOf('info')")), QStringLiteral("-1"));
}

void tst_PluginExif::everyKeyInOrder()
{
    // The values make each conversion visible: 600/2 becomes 300, 10001/2 becomes 5000.5, three
    // samples of 8 bits are reported as a single 8, and the four lens rationals split into focal
    // lengths 18 to 55 and f/3.5 to f/5.6. Flash 0x0F is binary 01111: bit 0 says that the flash
    // fired, bits 1 and 2 hold 3, return light detected, and bits 3 and 4 hold 1, compulsory
    // firing.
    const QString file = write(QStringLiteral("full.jpg"),
        B().text(B::Image, 0x010E, "desc")
            .text(B::Image, 0x010F, "Canon")
            .text(B::Image, 0x0110, "EOS")
            .shorts(B::Image, 0x0112, {1})
            .shorts(B::Image, 0x0102, {8, 8, 8})
            .rationals(B::Image, 0x011A, {{300, 1}})
            .rationals(B::Image, 0x011B, {{600, 2}})
            .shorts(B::Image, 0x0128, {2})
            .text(B::Image, 0x0131, "fw 1.0")
            .text(B::Image, 0x0132, "2024:03:05 14:30:00")
            .text(B::Image, 0x013B, "Ivan")
            .text(B::Image, 0x8298, "(c) V")
            .rationals(B::Exif, 0x829A, {{1, 250}})
            .rationals(B::Exif, 0x829D, {{28, 10}})
            .shorts(B::Exif, 0x8822, {3})
            .shorts(B::Exif, 0x8827, {200})
            .text(B::Exif, 0x9003, "2024:03:04 10:00:01")
            .text(B::Exif, 0x9004, "2024:03:04 10:00:02")
            .signedRationals(B::Exif, 0x9204, {{-1, 2}})
            .rationals(B::Exif, 0x9206, {{7, 2}})
            .shorts(B::Exif, 0x9207, {3})
            .shorts(B::Exif, 0x9209, {0x0F})
            .rationals(B::Exif, 0x920A, {{50, 1}})
            .text(B::Exif, 0x9291, "42")
            .longs(B::Exif, 0xA002, {6000})
            .longs(B::Exif, 0xA003, {4000})
            .rationals(B::Exif, 0xA20E, {{5000, 1}})
            .rationals(B::Exif, 0xA20F, {{10001, 2}})
            .shorts(B::Exif, 0xA405, {80})
            .rationals(B::Exif, 0xA432, {{18, 1}, {55, 1}, {35, 10}, {56, 10}})
            .text(B::Exif, 0xA433, "LensCo")
            .text(B::Exif, 0xA434, "18-55")
            .text(B::Gps, 1, "S")
            .rationals(B::Gps, 2, {{33, 1}, {52, 1}, {768, 100}})
            .text(B::Gps, 3, "W")
            .rationals(B::Gps, 4, {{70, 1}, {40, 1}, {12, 1}})
            .bytes(B::Gps, 5, QByteArray(1, '\1'))
            .rationals(B::Gps, 6, {{520, 1}})
            .rationals(B::Gps, 11, {{25, 10}})
            .jpeg());
    // The whole text is compared, so key order counts as much as the values. A position is degrees
    // + minutes/60 + seconds/3600: 33 + 52/60 + 7.68/3600 = 33.8688 and 70 + 40/60 + 12/3600 =
    // 70.67. S and W make pos negative, while deg, min, sec and posFull stay unsigned. The
    // altitude reference byte 1 turns 520 into -520.
    const QString expected = QStringLiteral(
        "{\"camera\":{\"make\":\"Canon\",\"model\":\"EOS\",\"software\":\"fw 1.0\",\"bitsPerSample\":8,"
        "\"subsecondTime\":\"42\",\"exposureTime\":\"1/250 s\",\"exposureProgram\":\"Aperture priority\","
        "\"iso\":200,\"subjectDistanceM\":3.5,\"exposureBiasEV\":-0.5,\"meteringMode\":\"spot\","
        "\"flash\":{\"used\":true,\"retLight\":\"Strobe return light detected\",\"mode\":\"Compulsory flash firing\"}},"
        "\"lens\":{\"f_stop\":\"f/2.8\",\"f_stop_min\":\"f/3.5\",\"f_stop_max\":\"f/5.6\",\"focalLength_mm\":50,"
        "\"focalLength_mm_35mm\":80,\"focalLength_min\":18,\"focalLength_max\":55,\"make\":\"LensCo\","
        "\"model\":\"18-55\",\"planeXRes\":5000,\"planeYRes\":5000.5},"
        "\"image\":{\"width\":6000,\"height\":4000,\"orientation\":\"upper left of image\",\"artist\":\"Ivan\","
        "\"description\":\"desc\",\"copyright\":\"(c) V\",\"date\":\"%1\",\"xResolution\":300,\"yResolution\":300,"
        "\"resolutionUnit\":2},"
        "\"date\":{\"original\":\"%2\",\"digitize\":\"%3\"},"
        "\"gps\":{\"S\":{\"pos\":\"-33.8688S\",\"posFull\":\"33°52'7.68\\\"S\",\"deg\":33,\"min\":52,\"sec\":7.68,"
        "\"description\":\"Latitude\"},"
        "\"W\":{\"pos\":\"-70.67W\",\"posFull\":\"70°40'12\\\"W\",\"deg\":70,\"min\":40,\"sec\":12,"
        "\"description\":\"Longitude\"},"
        "\"altitude_m\":-520,\"precision_DOP\":2.5,\"pos\":\"-33.8688S, -70.67W\","
        "\"posFull\":\"33°52'7.68\\\"S, 70°40'12\\\"W\"}}")
        .arg(utcIso(2024, 3, 5, 14, 30, 0), utcIso(2024, 3, 4, 10, 0, 1), utcIso(2024, 3, 4, 10, 0, 2));
    QCOMPARE(run(QStringLiteral("JSON.stringify(exif.info('%1'))").arg(file)), expected);
    // Neither the assignment nor the delete takes effect, and neither throws: both members are
    // still objects afterwards.
    QCOMPARE(run(QStringLiteral("var t = exif.info('%1'); t.camera = 1; delete t.lens;"
                                " typeof t.camera + typeof t.lens").arg(file)),
             QStringLiteral("objectobject"));
}

void tst_PluginExif::absentTagsGiveTheDefaults()
{
    const QString file = write(QStringLiteral("bare.jpg"), B().text(B::Image, 0x010F, "Cam").jpeg());
    // An absent exposure time reads as 1/inf s rather than as an empty text. The dates are still
    // Date objects, only invalid, so getTime() gives NaN. The gps key is left out altogether, so
    // scripts have to test for it before use.
    QCOMPARE(run(QStringLiteral("var t = exif.info('%1'); [t.camera.exposureTime, t.lens.f_stop,"
                                " t.camera.exposureProgram, t.camera.meteringMode, t.image.orientation,"
                                " t.camera.flash.used, t.camera.flash.retLight, t.camera.flash.mode,"
                                " t.image.width, t.image.artist === '', isNaN(t.image.date.getTime()),"
                                " isNaN(t.date.original.getTime()), 'gps' in t].join('|')").arg(file)),
             QStringLiteral("1/inf s|f/0.0|Not defined|unknown (0)|none|false|"
                            "No strobe return detection function|Unknown|0|true|true|true|false"));
}

void tst_PluginExif::enumeratedTexts_data()
{
    QTest::addColumn<int>("tag");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    // The program and metering rows sit on either side of the last named value: 8 and 5 have
    // texts, 9 and 6 fall back to "unknown" with the number. Orientation behaves differently: 2 is
    // unknown although it lies below the named 8, and 9 gives "Not defined".
    QTest::newRow("program 8") << 0x8822 << 8 << "camera.exposureProgram" << "Landscape mode";
    QTest::newRow("program 9") << 0x8822 << 9 << "camera.exposureProgram" << "unknown (9)";
    QTest::newRow("metering 5") << 0x9207 << 5 << "camera.meteringMode" << "multi-segment";
    QTest::newRow("metering 6") << 0x9207 << 6 << "camera.meteringMode" << "unknown (6)";
    QTest::newRow("orientation 2") << 0x0112 << 2 << "image.orientation" << "unknown (2)";
    QTest::newRow("orientation 8") << 0x0112 << 8 << "image.orientation" << "lower left of image";
    QTest::newRow("orientation 9") << 0x0112 << 9 << "image.orientation" << "Not defined";
    // The row names give the value of the bit field, not of the tag: 2 >> 1 is return state 1, 16
    // >> 3 is mode 2, and 24 >> 3 is mode 3 with bit 0 clear, which is why the last row also
    // expects used to be false.
    QTest::newRow("flash return 1") << 0x9209 << 2 << "camera.flash.retLight" << "Reserved";
    QTest::newRow("flash mode 2") << 0x9209 << 16 << "camera.flash.mode" << "Compulsory flash suppression";
    QTest::newRow("flash mode 3, not fired") << 0x9209 << 24 << "camera.flash.mode + camera.flash.used"
                                             << "Automatic modefalse";
}

void tst_PluginExif::enumeratedTexts()
{
    QFETCH(int, tag);
    QFETCH(int, value);
    QFETCH(QString, key);
    QFETCH(QString, text);
    // Orientation belongs to the image directory and the other tags of the table to the EXIF one.
    // A row with another image tag needs a change here, or its value is written into the wrong
    // directory.
    const B::Directory directory = tag == 0x0112 ? B::Image : B::Exif;
    const QString file = write(QStringLiteral("enum.jpg"), B().shorts(directory, quint16(tag), {quint16(value)}).jpeg());
    // The key is spliced in as script code, so a row may hold an expression. Each occurrence gets
    // the prefix: "camera.flash.mode + camera.flash.used" turns into "t.camera.flash.mode +
    // t.camera.flash.used".
    key.replace(QLatin1String("camera"), QLatin1String("t.camera"));
    key.replace(QLatin1String("image"), QLatin1String("t.image"));
    QCOMPARE(run(QStringLiteral("var t = exif.info('%1'); %2").arg(file, key)), text);
}

void tst_PluginExif::gpsNeedsBothDirections_data()
{
    QTest::addColumn<QByteArray>("jpeg");
    QTest::addColumn<QString>("keys");
    const QList<QPair<quint32, quint32>> where = {{55, 1}, {45, 1}, {8, 1}};
    // No altitude or precision tag is written, yet both keys are expected: once the two directions
    // are there, the gps object has its full set of keys.
    QTest::newRow("both") << B().text(B::Gps, 1, "N").rationals(B::Gps, 2, where).text(B::Gps, 3, "E")
                                 .rationals(B::Gps, 4, where).jpeg()
                          << "N,E,altitude_m,precision_DOP,pos,posFull";
    QTest::newRow("latitude only") << B().text(B::Gps, 1, "N").rationals(B::Gps, 2, where).jpeg() << "none";
    // A letter that is present but zero counts as no direction, even with a valid one for the
    // longitude.
    QTest::newRow("zero letter") << B().bytes(B::Gps, 1, QByteArray(2, '\0')).text(B::Gps, 3, "E").jpeg() << "none";
}

void tst_PluginExif::gpsNeedsBothDirections()
{
    QFETCH(QByteArray, jpeg);
    QFETCH(QString, keys);
    const QString file = write(QStringLiteral("gps.jpg"), jpeg);
    QCOMPARE(run(QStringLiteral("var t = exif.info('%1'); t.gps ? Object.keys(t.gps).join() : 'none'").arg(file)),
             keys);
}

void tst_PluginExif::makeIsLatin1AndArtistUtf8()
{
    // Two letters take four bytes in UTF-8. Read as Latin-1 the make comes out as four characters,
    // while the artist gives the two letters back.
    const QByteArray bytes = QStringLiteral("Ёж").toUtf8();
    const QString file = write(QStringLiteral("names.jpg"),
                               B().text(B::Image, 0x010F, bytes).text(B::Image, 0x013B, bytes).jpeg());
    QCOMPARE(run(QStringLiteral("var t = exif.info('%1'); t.camera.make + '|' + t.image.artist").arg(file)),
             QString::fromLatin1(bytes) + QStringLiteral("|Ёж"));
}

void tst_PluginExif::fileInfoObjectNamesTheFile()
{
    const QString file = write(QStringLiteral("info.jpg"), B().text(B::Image, 0x0110, "Model X").jpeg());
    // A plain object with a string absoluteFilePath is enough; the second call shows that a real
    // QFileInfo works the same way.
    QCOMPARE(run(QStringLiteral("exif.info({absoluteFilePath: '%1'}).camera.model").arg(file)),
             QStringLiteral("Model X"));
    QCOMPARE(run(QStringLiteral("post.install('QFileInfo'); exif.info(new QFileInfo('%1')).camera.model").arg(file)),
             QStringLiteral("Model X"));
}

void tst_PluginExif::errors_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("error");
    const QByteArray good = B().text(B::Image, 0x010F, "Cam").jpeg();
    // "Exif" and two zero bytes come before the TIFF header, hence 6. The header starts with the
    // two bytes of the byte order, and the offset of the first directory follows at 4.
    const int tiffAt = good.indexOf("Exif") + 6;
    QByteArray badOrder = good;
    badOrder.replace(tiffAt, 2, "XX");
    QByteArray corrupt = good;
    // The length is passed because a plain literal would end at the first zero byte. The byte
    // order stays intact, so reading gets past that check and fails later, with another message
    // than the row before it.
    corrupt.replace(tiffAt + 4, 4, QByteArray("\xF0\x00\x00\x00", 4));
    // QtTest calls this function once and builds all rows before the first one runs, so each file
    // needs a name of its own.
    const QString png = write(QStringLiteral("x.png"), QByteArray("\x89PNG\r\n\x1a\n", 8));
    const QString plain = write(QStringLiteral("plain.jpg"), B::jpegWithoutExif());
    const QString order = write(QStringLiteral("order.jpg"), badOrder);
    const QString broken = write(QStringLiteral("broken.jpg"), corrupt);
    const QString dir = PostHost::path(QStringLiteral("data"));
    const QString wrong = QStringLiteral("Error: info(img): img может иметь значения String, QFileInfo");
    // Calling the function through a parameter drops its this, and the message names the object it
    // has to be called on.
    QTest::newRow("another this") << "(function (f) { return f('a.jpg'); })(exif.info)" << "Error: потерян объект this: 'exif'";
    QTest::newRow("no argument") << "exif.info()" << wrong;
    QTest::newRow("number") << "exif.info(5)" << wrong;
    QTest::newRow("object without a name") << "exif.info({})" << wrong;
    QTest::newRow("name not a string") << "exif.info({absoluteFilePath: 5})" << wrong;
    QTest::newRow("empty name") << "exif.info('')" << "Error: пустое имя файла не допустимо";
    QTest::newRow("missing") << "exif.info('no/such.jpg')" << "Error: не найден файл: no/such.jpg";
    // A directory exists, so it passes the check for a missing file and fails only when it is
    // opened.
    QTest::newRow("directory") << QStringLiteral("exif.info('%1')").arg(dir)
                               << QStringLiteral("Error: ошибка открытия %1").arg(dir);
    QTest::newRow("PNG") << QStringLiteral("exif.info('%1')").arg(png) << "Error: ошибка парсинга EXIF: ожидается jpg";
    QTest::newRow("no EXIF") << QStringLiteral("exif.info('%1')").arg(plain)
                             << "Error: ошибка парсинга EXIF: не найден сегмент exif";
    QTest::newRow("byte order") << QStringLiteral("exif.info('%1')").arg(order)
                                << "Error: ошибка парсинга EXIF: неизвестный формат exif";
    QTest::newRow("corrupt") << QStringLiteral("exif.info('%1')").arg(broken)
                             << "Error: ошибка парсинга EXIF: ошибка в exif";
}

void tst_PluginExif::errors()
{
    QFETCH(QString, call);
    QFETCH(QString, error);
    // The prefix makes sure that a call which does not throw fails the comparison, whatever it
    // returns.
    QCOMPARE(run(QStringLiteral("try { 'returned ' + %1 } catch (e) { e.name + ': ' + e.message }").arg(call)), error);
}

// A Q_OBJECT class declared in a source file needs its moc output included after it, or the build
// does not link.
VORN_POST_TEST_MAIN(tst_PluginExif)
#include "tst_pluginexif.moc"
