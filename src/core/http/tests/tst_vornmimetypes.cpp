/*
 * Two table-driven tests check the decisions that come before compression: whether an answer
 * counts as text, with the reason given for a refusal, and whether an Accept-Encoding value admits
 * deflate. Qt Test calls each function ending in _data first, then runs its namesake once per row.
 * The columns are fetched by name and type, so both functions of a pair must change together.
 */
#include <QtTest>

#include "vornhttpdeflate.h"
#include "vornmimetypes.h"

// The text test that decides compression, and which clients take deflate.
class tst_VornMimeTypes : public QObject
{
    Q_OBJECT
private slots:
    void textContent_data();
    void textContent();
    void deflateAccepted_data();
    void deflateAccepted();
};

void tst_VornMimeTypes::textContent_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("text");
    QTest::addColumn<QString>("reason");
    // Left without its closing blank line, so that each row can add headers or end the head
    // itself.
    const QByteArray start = "HTTP/1.1 200 OK\r\nContent-Length: 600\r\n";
    QTest::newRow("by the file name") << "/a/page.html" << "html" << start + "\r\n" << true << QString();
    // The html suffix above is enough without a Content-Type; php is not, and the image type
    // refuses it.
    QTest::newRow("php decides by its head") << "/a/page.php" << "php" << start + "Content-Type: image/png\r\n\r\n"
                                             << false << QString();
    QTest::newRow("type of any case") << "/a/x" << "" << start + "Content-type: TEXT/HTML; charset=UTF-8\r\n\r\n" << true
                                      << QString();
    QTest::newRow("json by its major word") << "/a/x" << "" << start + "Content-Type: json/x-unknown\r\n\r\n" << true
                                            << QString();
    QTest::newRow("video") << "/a/x" << "" << start + "Content-Type: video/mp4\r\n\r\n" << false
                           << QStringLiteral("это не текстовый контент: Content-Type: video/mp4");
    // Refused like video, but with an empty reason, for which the answer writer logs no line.
    QTest::newRow("image writes nothing") << "/a/x" << "" << start + "Content-Type: image/png\r\n\r\n" << false << QString();
    QTest::newRow("blank before the colon") << "/a/x" << "" << start + "Content-Type : text/plain\r\n\r\n" << false
                                            << QStringLiteral("это не текстовый контент: Content-Type : text/plain");
    // The added CRLF already ends the head, so the Content-Type after it does not count.
    QTest::newRow("behind the blank line") << "/a/x" << "" << start + "\r\nContent-Type: text/plain\r\n\r\n" << false
                                           << QStringLiteral("Content-Type не указан");
}

void tst_VornMimeTypes::textContent()
{
    QFETCH(QString, fileName);
    QFETCH(QString, suffix);
    QFETCH(QByteArray, head);
    QString reason;
    // Body and MIME type are the same in every row: only name, suffix and head can change the
    // result.
    QTEST(VornMimeTypes::isTextContent({QByteArray(600, '\x01'), head, fileName, suffix, QMimeType()}, &reason), "text");
    QTEST(reason, "reason");
}

void tst_VornMimeTypes::deflateAccepted_data()
{
    QTest::addColumn<QString>("acceptEncoding");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("listed") << "gzip, deflate, br" << true;
    QTest::newRow("any case") << "DEFLATE" << true;
    QTest::newRow("with a weight") << "gzip;q=1.0, deflate;q=0.5" << true;
    QTest::newRow("weight zero") << "gzip, deflate;q=0" << false;
    // The weight counts as a number: 0.000 refuses just as 0 does.
    QTest::newRow("weight 0.000") << "deflate; q=0.000" << false;
    QTest::newRow("not listed") << "gzip, br" << false;
    // Finding deflate inside a longer token must not count as a match.
    QTest::newRow("only a longer name") << "x-deflate-ish" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_VornMimeTypes::deflateAccepted()
{
    QFETCH(QString, acceptEncoding);
    QTEST(VornHttpDeflate::accepted(acceptEncoding), "accepted");
}

// The Q_OBJECT class is defined in a source file, so its moc output has to be included below.
QTEST_MAIN(tst_VornMimeTypes)
#include "tst_vornmimetypes.moc"
