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
    void hugeLineIsOneLine();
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
    QTest::newRow("line feed alone") << Reads{"alive\npause\r\n"} << QStringList{"alive\npause"};
    QTest::newRow("rest after a zero byte") << Reads{QByteArray("alive\r\n\0pause\r\n", 15)} << QStringList{"alive"};
    QTest::newRow("zero byte inside a line") << Reads{QByteArray("al\0xx\r\n", 7), "ive\r\n"} << QStringList{"", "alive"};
    QTest::newRow("empty line waits for the next read")
        << Reads{"\r\nalive\r\n", "pause\r\n"} << QStringList{"", "alive|pause"};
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
        while (reader.takeLine(&line))
            lines << QString::fromLatin1(line);
        got << lines.join(QLatin1Char('|'));
    }
    QCOMPARE(got, taken);
}

void tst_QtServiceControlReader::hugeLineIsOneLine()
{
    const QByteArray huge(4 << 20, 'a');
    QtServiceControlReader reader;
    QByteArray line;
    for (int i = 0; i < huge.size(); i += 65536) {
        reader.append(huge.mid(i, 65536));
        QVERIFY(!reader.takeLine(&line));
    }
    reader.append("\r\n");
    QVERIFY(reader.takeLine(&line));
    QCOMPARE(line.size(), huge.size());
}

QTEST_APPLESS_MAIN(tst_QtServiceControlReader)
#include "tst_qtservicecontrolreader.moc"
