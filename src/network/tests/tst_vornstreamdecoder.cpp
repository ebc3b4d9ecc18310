#include <QtTest>

#include <QTextCodec>

#include "vornframing.h"
#include "vornstreamdecoder.h"

// The raw cuts of a server client's decoder: a stop word is the same bytes
// the client and the peers send (UTF-8), whatever the locale's codec.
class tst_VORNStreamDecoder : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void stopWordInAnyLocale_data();
    void stopWordInAnyLocale();
};

void tst_VORNStreamDecoder::cleanup()
{
    QTextCodec::setCodecForLocale(nullptr);
}

void tst_VORNStreamDecoder::stopWordInAnyLocale_data()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::addColumn<QString>("word");
    QTest::newRow("Cyrillic, UTF-8 locale") << QByteArray("UTF-8") << QStringLiteral("конец");
    QTest::newRow("Cyrillic, Windows-1251 locale") << QByteArray("Windows-1251") << QStringLiteral("конец");
    QTest::newRow("Cyrillic, Latin-1 locale") << QByteArray("ISO-8859-1") << QStringLiteral("конец");
    QTest::newRow("ASCII, Windows-1251 locale") << QByteArray("Windows-1251") << QStringLiteral("END");
}

// Fed a byte at a time and whole: two messages, each up to its word, and
// the rest waits.
void tst_VORNStreamDecoder::stopWordInAnyLocale()
{
    QFETCH(QByteArray, locale);
    QFETCH(QString, word);
    QTextCodec* codec = QTextCodec::codecForName(locale);
    QVERIFY(codec);
    QTextCodec::setCodecForLocale(codec);
    const QStringList expected {QStringLiteral("первое ") + word, QStringLiteral(" второе ") + word};
    const QByteArray bytes = (expected.join(QString()) + QStringLiteral(" третье")).toUtf8();
    for (const int piece : {1, int(bytes.size())}) {
        VornFraming framing;
        framing.setRaw(true);
        VornStreamDecoder decoder(framing);
        decoder.setStopWord(word);
        QStringList messages;
        for (int at = 0; at < bytes.size(); at += piece) {
            for (const VornStreamDecoder::Event& event : decoder.feed(bytes.mid(at, piece), 1024)) {
                QCOMPARE(event.kind, VornStreamDecoder::Event::Message);
                messages << event.value.toString();
            }
        }
        QCOMPARE(messages, expected);
        QCOMPARE(decoder.buffered(), QStringLiteral(" третье").toUtf8().size());
    }
}

QTEST_GUILESS_MAIN(tst_VORNStreamDecoder)
#include "tst_vornstreamdecoder.moc"
