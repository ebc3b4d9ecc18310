/*
 * Feeds size texts to VornCaptureSize::parse, one data row at a time, and compares the returned
 * struct with the row. The numbers are compared only where the row expects a valid size, because a
 * refused text can still leave one of them set.
 */
#include <QtTest>

#include "vorncapturesize.h"

// The image size of the command line.
class tst_VornCaptureSize : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
};

void tst_VornCaptureSize::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("default") << "1024x786" << true << 1024 << 786;
    QTest::newRow("800x600") << "800x600" << true << 800 << 600;
    QTest::newRow("rest after a second x") << "320x200xjunk" << true << 320 << 200;
    QTest::newRow("capital X") << "800X600" << false << 0 << 0;
    QTest::newRow("begins with x") << "x600" << false << 0 << 0;
    QTest::newRow("zero width") << "0x600" << false << 0 << 0;
    QTest::newRow("negative height") << "800x-6" << false << 0 << 0;
    // The width is already stored as 800 when the empty height fails to convert, so only the valid
    // flag tells this refusal.
    QTest::newRow("missing height") << "800x" << false << 0 << 0;
    QTest::newRow("no x") << "800" << false << 0 << 0;
}

void tst_VornCaptureSize::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    const VornCaptureSize size = VornCaptureSize::parse(text);
    QCOMPARE(size.valid, valid);
    if (valid) {
        QTEST(size.width, "width");
        QTEST(size.height, "height");
    }
}

QTEST_APPLESS_MAIN(tst_VornCaptureSize)
#include "tst_vorncapturesize.moc"
