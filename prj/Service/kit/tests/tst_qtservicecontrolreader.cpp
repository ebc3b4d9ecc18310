/*
 * Feeds QtServiceControlReader the same kinds of lines in differently cut reads and checks what
 * takeLine() gives after each append(). A line ends with a carriage return and a line feed
 * together, and bytes without that end wait for a later read. Each row uses one new reader, so
 * what is left over passes from read to read within the row. The second test also bounds how much
 * the reader holds back.
 */
#include <QtTest>

#include "qtservicecontrolreader.h"

using Reads = QList<QByteArray>;

// Lines are cut from what arrives, however the bytes are split up.
class tst_QtServiceControlReader : public QObject
{
    Q_OBJECT
private slots:
    void linesPerRead_data();
    void linesPerRead();
    void overlongLineIsSkipped_data();
    void overlongLineIsSkipped();
};

void tst_QtServiceControlReader::linesPerRead_data()
{
    QTest::addColumn<Reads>("reads");
    // The lines taken after each read, joined by "|".
    QTest::addColumn<QStringList>("taken");

    QTest::newRow("one line") << Reads{"alive\r\n"} << QStringList{"alive"};
    QTest::newRow("two lines in one read") << Reads{"pause\r\nalive\r\n"} << QStringList{"pause|alive"};
    QTest::newRow("line in two reads") << Reads{"ali", "ve\r\n"} << QStringList{"", "alive"};
    QTest::newRow("line end in two reads") << Reads{"alive\r", "\n"} << QStringList{"", "alive"};
    QTest::newRow("no line end") << Reads{"alive"} << QStringList{""};
    // A line feed without a carriage return is part of the line, so one line of eleven bytes comes
    // out.
    QTest::newRow("line feed alone") << Reads{"alive\npause\r\n"} << QStringList{"alive\npause"};
    // The size is given because the text holds a zero byte: 7 + 1 + 7 = 15. What follows the zero
    // byte in the same read is dropped.
    QTest::newRow("rest after a zero byte") << Reads{QByteArray("alive\r\n\0pause\r\n", 15)} << QStringList{"alive"};
    // The zero byte drops the line end too, so "al" stays pending and the next read completes it
    // to "alive".
    QTest::newRow("zero byte inside a line") << Reads{QByteArray("al\0xx\r\n", 7), "ive\r\n"} << QStringList{"", "alive"};
    // An empty line is used up but ends the taking, so "alive" comes out only after the second
    // read, together with "pause".
    QTest::newRow("empty line waits for the next read")
        << Reads{"\r\nalive\r\n", "pause\r\n"} << QStringList{"", "alive|pause"};
    // The lone "x" only starts another round of taking, which gives the "pause" left behind the
    // empty line.
    QTest::newRow("empty line after a line") << Reads{"alive\r\n\r\npause\r\n", "x"} << QStringList{"alive", "pause"};
}

void tst_QtServiceControlReader::linesPerRead()
{
    QFETCH(Reads, reads);
    QFETCH(QStringList, taken);

    QtServiceControlReader reader;
    QStringList got;
    for (const QByteArray& bytes : reads) {
        reader.append(bytes);
        QStringList lines;
        QByteArray line;
        while (reader.takeLine(&line) == QtServiceControlReader::Take::Line)
            lines << QString::fromLatin1(line);
        got << lines.join(QLatin1Char('|'));
    }
    QCOMPARE(got, taken);
}

void tst_QtServiceControlReader::overlongLineIsSkipped_data()
{
    const QByteArray longest(QtServiceControlReader::kMaxLine, 'a');
    const QByteArray mebibyte(1 << 20, 'a');
    QTest::addColumn<Reads>("reads");
    // What the reader says after each read, taken until it has nothing:
    // "L" a line, "O" an overlong line, "N" nothing more.
    QTest::addColumn<QStringList>("takes");

    QTest::newRow("longest line") << Reads{longest + "\r\n"} << QStringList{"LN"};
    // The carriage return may be half of a line end, so kMaxLine + 1 pending bytes are not
    // overlong yet.
    QTest::newRow("longest line before its line feed") << Reads{longest + "\r", "\n"} << QStringList{"N", "LN"};
    QTest::newRow("one byte more") << Reads{longest + "a\r\nalive\r\n"} << QStringList{"OLN"};
    // The line is too long after the second read, but it is reported once, when its end arrives.
    QTest::newRow("one byte more, no end yet") << Reads{longest, "ab", "\r\nalive\r\n"} << QStringList{"N", "N", "OLN"};
    QTest::newRow("after a line") << Reads{"alive\r\n" + longest + "ab", "cd\r\n"} << QStringList{"LN", "ON"};
    QTest::newRow("megabyte without an end") << Reads{mebibyte, mebibyte, "\r\nalive\r\n"}
                                             << QStringList{"N", "N", "OLN"};
    // The carriage return must be remembered while the rest is thrown away, or the line feed of
    // the next read would not end the line.
    QTest::newRow("end split over two reads") << Reads{mebibyte + "\r", "\nalive\r\n"} << QStringList{"N", "OLN"};
    // The zero byte hides the line end behind it, so the skipping goes on to the end in the third
    // read.
    QTest::newRow("zero byte while skipping") << Reads{mebibyte, QByteArray("x\0\r\n", 4), "\r\nalive\r\n"}
                                              << QStringList{"N", "N", "OLN"};
}

// A line longer than any command is one overlong line, however it
// arrives; its bytes are not kept while its end is looked for.
void tst_QtServiceControlReader::overlongLineIsSkipped()
{
    using Take = QtServiceControlReader::Take;
    QFETCH(Reads, reads);
    QFETCH(QStringList, takes);

    QtServiceControlReader reader;
    QStringList got;
    QByteArray line;
    for (const QByteArray& bytes : reads) {
        reader.append(bytes);
        QString read;
        Take taken = Take::Line;
        // Unlike linesPerRead(), this goes on after an overlong line, so the "alive" behind it is
        // seen: "OLN".
        while (taken != Take::None) {
            taken = reader.takeLine(&line);
            read += taken == Take::Line ? QLatin1Char('L') : taken == Take::None ? QLatin1Char('N') : QLatin1Char('O');
        }
        got << read;
        // The longest line plus its carriage return is the most that may stay pending, even after
        // a read of a mebibyte.
        QVERIFY(reader.pendingBytes() <= QtServiceControlReader::kMaxLine + 1);
    }
    QCOMPARE(got, takes);
}

QTEST_APPLESS_MAIN(tst_QtServiceControlReader)
#include "tst_qtservicecontrolreader.moc"
