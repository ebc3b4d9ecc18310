#include <QtTest>

#include <QTextCodec>

#include "vornframing.h"
#include "vornrawlinecutter.h"
#include "vornstreamdecoder.h"

// The raw cuts of a server client's decoder: a stop word is the same bytes
// the client and the peers send (UTF-8), whatever the locale's codec, and a
// line is bound whether its end came with it or not.
class tst_VORNStreamDecoder : public QObject
{
    Q_OBJECT
private slots:
    void cleanup();
    void stopWordInAnyLocale_data();
    void stopWordInAnyLocale();
    void overlongLineIsRefused_data();
    void overlongLineIsRefused();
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

void tst_VORNStreamDecoder::overlongLineIsRefused_data()
{
    constexpr int kBound = 100;
    QTest::addColumn<QString>("word");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("refused");
    const QByteArray fits = QByteArray(kBound - 1, 'x') + '\n';
    const QByteArray over = QByteArray(kBound, 'x') + '\n';
    QTest::newRow("stop character, line at the bound") << QString() << fits + "a\n" << QStringList {fits, "a\n"} << false;
    // Before, the whole line came through when its end came in the same read.
    QTest::newRow("stop character, whole line a byte over") << QString() << "a\n" + over + "b\n" << QStringList {"a\n"} << true;
    QTest::newRow("stop character, unfinished line over") << QString() << "a\n" + QByteArray(kBound + 1, 'x')
                                                          << QStringList {"a\n"} << true;
    const QByteArray wordFits = QByteArray(kBound - 3, 'x') + "END";
    QTest::newRow("stop word, line at the bound") << "END" << wordFits + "aEND" << QStringList {wordFits, "aEND"} << false;
    QTest::newRow("stop word, whole line a byte over") << "END" << "aEND" + QByteArray(kBound - 2, 'x') + "ENDbEND"
                                                       << QStringList {"aEND"} << true;
}

// Fed whole and a byte at a time: the lines before an over-long one come
// through, then the decoder refuses with the line cutter's text and keeps
// nothing.
void tst_VORNStreamDecoder::overlongLineIsRefused()
{
    QFETCH(QString, word);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, messages);
    QFETCH(bool, refused);
    for (const int piece : {int(bytes.size()), 1}) {
        VornFraming framing;
        framing.setRaw(true);
        VornStreamDecoder decoder(framing);
        if (word.isEmpty())
            decoder.stopChar = '\n';
        decoder.setStopWord(word);
        QStringList seen;
        QStringList faults;
        for (int at = 0; at < bytes.size() && faults.isEmpty(); at += piece) {
            for (const VornStreamDecoder::Event& event : decoder.feed(bytes.mid(at, piece), 100)) {
                if (event.kind == VornStreamDecoder::Event::Fault)
                    faults << event.text;
                else
                    seen << event.value.toString();
            }
        }
        QCOMPARE(seen, messages);
        QCOMPARE(faults, refused ? QStringList {VornRawLineCutter::refusalText()} : QStringList());
        if (refused)
            QCOMPARE(decoder.buffered(), 0);
    }
}

QTEST_GUILESS_MAIN(tst_VORNStreamDecoder)
#include "tst_vornstreamdecoder.moc"
