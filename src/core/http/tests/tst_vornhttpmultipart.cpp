/*
 * Runs the multipart scan over bodies held in memory and compares either the parts it found or the
 * text of its refusal. The local scan() wraps the body in a buffer, lets the scanner fill a list
 * of parts, then goes back to the buffer for the data, since a part carries an offset and a length
 * rather than the bytes. Accepted and refused bodies have a table each, and a last case counts how
 * often the scan pauses inside one long line.
 */
#include <QBuffer>
#include <QtTest>

#include "vornhttpmultipart.h"

// The multipart scan on its own, over a buffer: the parts it finds and the
// bodies it refuses.
class tst_VornHttpMultipart : public QObject
{
    Q_OBJECT
private slots:
    void parts_data();
    void parts();
    void refused_data();
    void refused();
    void pausesWhileSkippingLongLines();
};

namespace {

// One scan's outcome, flattened to text so that a table row can hold the expected value.
struct Scan
{
    bool ok = false;
    QString failure;
    QStringList parts;  // name|fileName|contentType|data
};

// The body is taken by value because QBuffer works on the array it is given and needs one that
// lives through the scan and the reads after it.
Scan scan(QByteArray body, const QString& boundary, const VornHttpMultipart::Hooks& hooks = VornHttpMultipart::Hooks())
{
    QBuffer device(&body);
    device.open(QIODevice::ReadOnly);
    QList<VornHttpMultipart::Part> parts;
    Scan result;
    result.ok = VornHttpMultipart::scan(&device, boundary, &parts, &result.failure, hooks);
    for (const VornHttpMultipart::Part& part : parts) {
        // The scan leaves the device wherever it stopped, so every read is placed by the part's
        // own offset.
        device.seek(part.dataOffset);
        result.parts << QStringList{part.name, part.fileName, part.contentType,
                                    QString::fromLatin1(device.read(part.dataLength))}
                            .join(QLatin1Char('|'));
    }
    return result;
}

}  // namespace

void tst_VornHttpMultipart::parts_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("boundary");
    QTest::addColumn<QStringList>("parts");
    QTest::newRow("one part") << QByteArray("--XYZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nhello\r\n--XYZ--\r\n")
                              << "XYZ" << QStringList{"a|||hello"};
    // The blanks around text/plain are trimmed. The line break inside the data stays, while the
    // one ahead of the boundary line belongs to the boundary, which leaves "l1\r\nl2".
    QTest::newRow("two parts with a file")
        << QByteArray("--b\r\nContent-Disposition: form-data; name=\"t\"\r\n\r\ntext\r\n--b\r\nContent-Disposition: form-data; "
                      "name=\"f\"; filename=\"C:\\x.txt\"\r\nContent-Type:  text/plain \r\n\r\nl1\r\nl2\r\n--b--\r\n")
        << "b" << QStringList{"t|||text", "f|C:\\x.txt|text/plain|l1\r\nl2"};
    // A part counts once a boundary line follows its data. Part b never meets one, yet the scan
    // still succeeds with part a.
    QTest::newRow("no closing line loses the last part")
        << QByteArray("--XYZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nhello\r\n--XYZ\r\n"
                      "Content-Disposition: form-data; name=\"b\"\r\n\r\nlost\r\n")
        << "XYZ" << QStringList{"a|||hello"};
    // The quotes are taken as part of the boundary, so no line of the body matches and the scan
    // succeeds with no parts.
    QTest::newRow("quoted boundary finds nothing")
        << QByteArray("--XYZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nhello\r\n--XYZ--\r\n") << "\"XYZ\""
        << QStringList();
    QTest::newRow("unquoted parameter loses its ends")
        << QByteArray("--XYZ\r\nContent-Disposition: form-data; name=abc\r\n\r\nx\r\n--XYZ--\r\n") << "XYZ"
        << QStringList{"b|||x"};
    QTest::newRow("empty data") << QByteArray("--XYZ\r\nContent-Disposition: form-data; name=\"e\"\r\n\r\n\r\n--XYZ--\r\n")
                                << "XYZ" << QStringList{"e|||"};
    QTest::newRow("no boundary, no parts") << QByteArray("{\"json\": true}") << "" << QStringList();
    QTest::newRow("one boundary line only") << QByteArray("--XYZ--\r\n") << "XYZ" << QStringList();
}

void tst_VornHttpMultipart::parts()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, boundary);
    const Scan result = scan(body, boundary);
    QVERIFY2(result.ok, qPrintable(result.failure));
    QTEST(result.parts, "parts");
}

void tst_VornHttpMultipart::refused_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("failure");
    const QString past = QString::fromUtf8("POST: заголовок части заходит за её границу");
    QTest::newRow("text behind the boundary") << QByteArray("--XYZ junk\r\n\r\nx\r\n--XYZ--\r\n")
                                              << QString::fromUtf8("POST: считана пустая строка");
    QTest::newRow("head line without colon") << QByteArray("--XYZ\r\nno colon\r\n\r\nx\r\n--XYZ--\r\n")
                                             << QString::fromUtf8("POST: не найден парный параметр");
    QTest::newRow("head runs into the next boundary") << QByteArray("--XYZ\r\nA: 1\r\n--XYZ--\r\n") << past;
    // This boundary line has a colon of its own and would pass for a head line, so it has to be
    // recognised as a boundary first.
    QTest::newRow("boundary with a colon, head past it") << QByteArray("--X:Z\r\nA: 1\r\n--X:Z\r\nB: 2\r\n\r\nd\r\n--X:Z--\r\n")
                                                         << past;
    // Unlike the empty data row above, there is no line break between the head's empty line and
    // the boundary, and that is refused.
    QTest::newRow("next boundary right behind the head") << QByteArray("--XYZ\r\nA: 1\r\n\r\n--XYZ--\r\n") << past;
}

// Refused bodies are answered 417 by the connection; nothing reads past them.
void tst_VornHttpMultipart::refused()
{
    QFETCH(QByteArray, body);
    // The table has no boundary column; the start of the body tells which of the two is meant.
    const QString boundary = body.startsWith("--X:Z") ? QStringLiteral("X:Z") : QStringLiteral("XYZ");
    const Scan result = scan(body, boundary);
    QVERIFY(!result.ok);
    QTEST(result.failure, "failure");
}

void tst_VornHttpMultipart::pausesWhileSkippingLongLines()
{
    const QByteArray data(300000, 'd');
    int pauses = 0;
    VornHttpMultipart::Hooks hooks;
    hooks.pause = [&pauses] { ++pauses; };
    const Scan result = scan("--XYZ\r\nContent-Disposition: form-data; name=\"big\"\r\n\r\n" + data + "\r\n--XYZ--\r\n",
                             "XYZ", hooks);
    QVERIFY(result.ok);
    QCOMPARE(result.parts.size(), 1);
    // The 6 is "big" and the three bars behind it, as file name and content type are empty.
    QCOMPARE(result.parts.first().size(), 6 + data.size());
    // The data is one line without a break, so these pauses come from within the line and not from
    // between lines.
    QCOMPARE(pauses, 4);
}

QTEST_MAIN(tst_VornHttpMultipart)
#include "tst_vornhttpmultipart.moc"
