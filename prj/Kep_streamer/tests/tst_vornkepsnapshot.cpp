/*
 * Checks how a snapshot of the receive buffer is named, what it holds, and how its folder is kept
 * small. The content tests put bytes into a VornKepStream with feed and collect the resulting file
 * in memory with written. The naming, pruning and creating tests call VornKepSnapshot directly,
 * the last two in a temporary folder. The expected sizes rest on the frame layout: 56 bytes plus 8
 * per count for a default frame, and 56 plus 4 per count for kind 1.
 */
#include <QtTest>

#include <cstring>
#include <unistd.h>

#include "kepframemaker.h"
#include "vornkepsnapshot.h"
#include "vornkepstream.h"

namespace {

// The order matters: reserve gives the place to copy to, commit adds the bytes to the stream, and
// parse then looks at them. The bytes go in as one piece, and with false as its argument parse
// hands no frames over.
void feed(VornKepStream& stream, const QByteArray& bytes)
{
    bool wrapped = false;
    std::memcpy(stream.reserve(bytes.size(), &wrapped), bytes.constData(), size_t(bytes.size()));
    stream.commit(bytes.size());
    stream.parse(false);
}

QByteArray written(bool csv, const VornKepStream& stream)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (csv)
        VornKepSnapshot::writeCsv(buffer, VornKepSnapshot::csvFrame(stream));
    else
        VornKepSnapshot::writeBuf(buffer, stream.data(), stream.capacity(), stream.fill());
    return buffer.data();
}

} // namespace

class tst_VornKepSnapshot : public QObject
{
    Q_OBJECT
private slots:
    void namesFiles_data();
    void namesFiles();
    void bufHoldsWhatCameBeforeTheRestart();
    void bufHoldsTheOlderPassFirst();
    void csvListsTheSamplesOfTheFrameAtTheWritePosition();
    void csvWithoutAFrameHoldsTheHeaderLine();
    void pruneKeepsTheNewest();
    void createsANewFileAtTheFirstFreeName();
};

void tst_VornKepSnapshot::namesFiles_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("counter");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("name");
    QTest::newRow("buf of kind 2") << 2 << 0 << "" << "zz-vtp_753315200_0000.kep";
    QTest::newRow("csv of kind 1") << 1 << 1 << "csv" << "zz-uzk_753315200_0001.csv";
    // The counter is padded to four digits but not shortened, so 12345 keeps five. The text loses
    // its outer spaces and is cut to four characters, which turns "longer" into "long".
    QTest::newRow("trimmed and cut") << 2 << 12345 << "  longer " << "zz-vtp_753315200_12345.long";
}

void tst_VornKepSnapshot::namesFiles()
{
    QFETCH(int, kind);
    QFETCH(int, counter);
    QFETCH(QString, text);
    QFETCH(QString, name);
    // 946684800 is the Unix time of the start of 2000 in UTC, so the call gets 753315200, and the
    // name shows that number as it is.
    QCOMPARE(VornKepSnapshot::fileName(quint8(kind), 1700000000 - 946684800, counter, text), name);
}

void tst_VornKepSnapshot::bufHoldsWhatCameBeforeTheRestart()
{
    VornKepStream stream;
    stream.allocate();
    const QByteArray bytes = QByteArray("noise") + KepFrameMaker().make();
    feed(stream, bytes);
    QCOMPARE(written(false, stream), bytes);
}

void tst_VornKepSnapshot::bufHoldsTheOlderPassFirst()
{
    VornKepStream stream(0);
    stream.allocate();
    KepFrameMaker older;
    older.count = 12000;
    KepFrameMaker newer;
    newer.count = 5000;
    const QByteArray olderFrame = older.make();
    const QByteArray newerFrame = newer.make() + "tail";
    // Two frames fill most of the buffer; the third restarts it at 0 and
    // overwrites the first, not the second.
    feed(stream, olderFrame);
    feed(stream, olderFrame);
    feed(stream, newerFrame);
    QCOMPARE(stream.fill(), newerFrame.size());
    const QByteArray bytes = written(false, stream);
    // The frames take 96056 bytes each and the new data 40060. Bytes 40060 to 96055 are the rest
    // of the half overwritten first frame, and the expected size leaves these 55996 bytes out.
    QCOMPARE(bytes.size(), stream.capacity() - olderFrame.size() + newerFrame.size());
    QCOMPARE(bytes.left(olderFrame.size()), olderFrame);
    QCOMPARE(bytes.right(newerFrame.size()), newerFrame);
    // Between the second frame and the new data lies the end of the buffer that no frame reached.
    // It must consist of zeros throughout.
    QCOMPARE(bytes.mid(olderFrame.size(), bytes.size() - olderFrame.size() - newerFrame.size()).count('\0'),
             stream.capacity() - 2 * olderFrame.size());
}

void tst_VornKepSnapshot::csvListsTheSamplesOfTheFrameAtTheWritePosition()
{
    VornKepStream stream(0);
    stream.allocate();
    KepFrameMaker maker;
    maker.kind = 1;
    maker.count = 3;
    maker.first = 32766;
    // Values 32766, 32767, -32768, -32767 (wrapped), ...: the frame at 0 is
    // taken once a frame of the last length no longer fits behind the write
    // position.
    const QByteArray filler(stream.capacity() - 68 - 30, '\0');
    feed(stream, maker.make());
    feed(stream, filler);
    // The frame takes 56 + 4 * 3 = 68 bytes and holds six 16-bit values. After the filler 30 bytes
    // are left, too few for another 68. The rows show magnitudes: -32767 becomes 32767, while
    // -32768 has no positive 16-bit counterpart and stays.
    QCOMPARE(written(true, stream),
             QByteArray("x;y\r\n0;32766\r\n1;32767\r\n2;-32768\r\n3;32767\r\n4;32766\r\n5;32765\r\n"));
}

void tst_VornKepSnapshot::csvWithoutAFrameHoldsTheHeaderLine()
{
    VornKepStream stream;
    stream.allocate();
    // The write position ends up behind this frame, so the frame is in the buffer but not where
    // the csv looks for one.
    feed(stream, KepFrameMaker().make());
    QCOMPARE(written(true, stream), QByteArray("x;y\r\n"));
}

void tst_VornKepSnapshot::pruneKeepsTheNewest()
{
    QTemporaryDir dir;
    const QDateTime base = QDateTime::currentDateTime().addSecs(-100);
    for (int i = 0; i < 5; ++i) {
        QFile file(dir.filePath(QStringLiteral("zz-vtp_1_%1.kep").arg(i, 4, 10, QLatin1Char('0'))));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The files are created within moments of each other, so their times are set one second
        // apart to give a definite order.
        QVERIFY(file.setFileTime(base.addSecs(i), QFileDevice::FileModificationTime));
    }
    QFile other(dir.filePath(QStringLiteral("keep.txt")));
    QVERIFY(other.open(QIODevice::WriteOnly));
    VornKepSnapshot::prune(dir.path(), 2);
    // The file with the foreign name is neither removed nor counted among the two that may stay.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
             (QStringList{"keep.txt", "zz-vtp_1_0003.kep", "zz-vtp_1_0004.kep"}));
}

// A planted link and a file of the same name are passed over; the link's
// target is not touched.
void tst_VornKepSnapshot::createsANewFileAtTheFirstFreeName()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("target"));
    QFile targetFile(target);
    QVERIFY(targetFile.open(QIODevice::WriteOnly));
    targetFile.write("kept");
    targetFile.close();
    QVERIFY(QFile::link(target, dir.filePath(QStringLiteral("zz-vtp_1_0000.kep"))));
    QFile taken(dir.filePath(QStringLiteral("zz-vtp_1_0000-1.kep")));
    QVERIFY(taken.open(QIODevice::WriteOnly));
    QString path;
    const int fd = VornKepSnapshot::create(dir.path(), QStringLiteral("zz-vtp_1_0000.kep"), &path);
    QVERIFY(fd >= 0);
    // The plain name is taken by the link and "-1" by the file, so "-2" is the first free one.
    QCOMPARE(path, dir.filePath(QStringLiteral("zz-vtp_1_0000-2.kep")));
    QCOMPARE(::write(fd, "new", 3), ssize_t(3));
    ::close(fd);
    QVERIFY(targetFile.open(QIODevice::ReadOnly));
    QCOMPARE(targetFile.readAll(), QByteArray("kept"));
}

QTEST_GUILESS_MAIN(tst_VornKepSnapshot)
#include "tst_vornkepsnapshot.moc"
