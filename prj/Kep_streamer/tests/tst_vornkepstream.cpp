/*
 * Checks how VornKepStream finds frames in a byte stream, paces their hand-over and restarts its
 * buffer. The tests build frames with KepFrameMaker and push them through Feeder, which cuts them
 * into pieces, parses after each piece and records what comes out. Kind-2 frames come out as
 * buffer positions, kind-1 frames as tables from channel to position. The first kind-2 frame sets
 * the starting time and is not handed over, so expected lists begin with a later one.
 */
#include <QtTest>

#include <cstring>

#include "kepframemaker.h"
#include "vornkepframe.h"
#include "vornkepstream.h"

namespace {

using Positions = QVector<int>;

// Feeds bytes in pieces and gathers the positions of the kind-2 frames
// handed over (interval 0: every frame after the first).
struct Feeder
{
    // Memory must be allocated before the first reserve. Capacity 0 still gives a usable buffer,
    // whose size is asked from the stream.
    explicit Feeder(int capacity = VornKepStream::maxCharBuffSize)
        : stream(capacity)
    {
        stream.allocate();
        stream.setInterval(0);
    }

    void feed(const QByteArray& bytes, int piece, bool clients = true)
    {
        for (int at = 0; at < bytes.size(); at += piece) {
            // The last piece may be shorter than the others.
            const int size = qMin(piece, bytes.size() - at);
            bool wrapped = false;
            std::memcpy(stream.reserve(size, &wrapped), bytes.constData() + at, size_t(size));
            wraps += wrapped ? 1 : 0;
            stream.commit(size);
            const VornKepStream::Run run = stream.parse(clients);
            for (const VornKepStream::HandOver& handOver : run.handOvers) {
                // A position of 0 or more marks a kind-2 frame; a negative one means that the
                // hand-over carries a table.
                if (handOver.position >= 0)
                    handedOver << handOver.position;
                else
                    tables << handOver.table;
            }
        }
    }

    VornKepStream stream;
    Positions handedOver;
    QVector<QMap<qint8, int>> tables;
    int wraps = 0;
};

QByteArray frames(const QVector<KepFrameMaker>& makers, const QByteArray& between = QByteArray())
{
    QByteArray bytes;
    for (const KepFrameMaker& maker : makers)
        bytes += maker.make() + between;
    return bytes;
}

// The maker's kind is left at its default, which is 2. Such a frame takes 56 + 8 * count bytes,
// and ms moves its time stamp.
KepFrameMaker kind2(int count, int ms)
{
    KepFrameMaker maker;
    maker.count = count;
    return maker.after(ms);
}

} // namespace

class tst_VornKepStream : public QObject
{
    Q_OBJECT
private slots:
    void findsFrames_data();
    void findsFrames();
    void pacesKind2_data();
    void pacesKind2();
    void collectsKind1PerChannel();
    void parsesNothingWithoutClients();
    void carriesAnUnfinishedFrameOverTheRestart();
    void releaseForgetsTheStream();
};

void tst_VornKepStream::findsFrames_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("piece");
    QTest::addColumn<Positions>("handedOver");

    const QByteArray empty = kind2(0, 0).make();
    QTest::newRow("count 0 is a 56-byte frame") << frames({kind2(0, 0), kind2(0, 10), kind2(0, 20)}) << 1000
                                                << Positions{56, 112};
    // 13000 is the largest count accepted. The frame takes 56 + 8 * 13000 = 104056 bytes, so the
    // next one starts at 56 + 104056.
    QTest::newRow("count 13000 is taken")
        << frames({kind2(0, 0), kind2(13000, 10), kind2(0, 20)}) << 4096 << Positions{56, 56 + 104056};
    QByteArray tooLong = kind2(13001, 10).make();
    // The frame with the excessive count is not handed over, but its bytes still lie in the buffer
    // and shift the next position.
    QTest::newRow("count 13001 is passed over")
        << frames({kind2(0, 0)}) + tooLong + frames({kind2(0, 20)}) << 4096 << Positions{56 + tooLong.size()};
    // The garbage takes 12 bytes and a frame of count 1 takes 64, so the second frame starts at
    // 76. Pieces of 7 bytes spread each frame over several calls of parse.
    QTest::newRow("garbage before the marker")
        << QByteArray("\x78\x56\x34\x12\x03garbage", 12) + frames({kind2(1, 0), kind2(1, 10)}) << 7
        << Positions{12 + 64};
    // Places that may begin a marker everywhere, and whole markers of no kind.
    const QByteArray noise = QByteArray("\x78\x78\x56\x34\x78\x56\x34\x12\x07\x00noise", 15).repeated(300);
    // One repeat is 15 bytes, so noise is 4500 bytes long and the frames start at 4500, 9064 and
    // 13628. Pieces of 13 split markers between calls, while 100000 takes in everything at once.
    for (const int piece : {13, 100000}) {
        QTest::addRow("noise before each frame, in pieces of %d", piece)
            << noise + frames({kind2(1, 0)}) + noise + frames({kind2(1, 10)}) + noise + frames({kind2(1, 20)})
            << piece << Positions{2 * noise.size() + 64, 3 * noise.size() + 128};
    }
    QTest::newRow("back to back") << frames({kind2(2, 0), kind2(2, 10), kind2(2, 20), kind2(2, 30)}) << 100000
                                  << Positions{72, 144, 216};
    QTest::newRow("two bytes after each frame")
        << frames({kind2(2, 0), kind2(2, 10), kind2(2, 20)}, QByteArray(2, '\xAA')) << 100000
        << Positions{74, 148};
    QTest::newRow("a frame arriving a byte at a time is whole when taken")
        << frames({kind2(3, 0), kind2(3, 10)}) << 1 << Positions{80};
}

void tst_VornKepStream::findsFrames()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, piece);
    QFETCH(Positions, handedOver);
    Feeder feeder;
    feeder.feed(bytes, piece);
    QCOMPARE(feeder.handedOver, handedOver);
    for (const int pos : qAsConst(feeder.handedOver))
        QVERIFY(VornKepFrame::completeAt(feeder.stream.data(), feeder.stream.fill(), pos));
}

void tst_VornKepStream::pacesKind2_data()
{
    QTest::addColumn<QVector<int>>("times");
    QTest::addColumn<Positions>("handedOver");
    const int size = kind2(0, 0).make().size();
    // The distance must exceed the interval: 50 - 0 is not more than 50, but 51 - 0 is.
    QTest::newRow("50 ms later is not handed over, 51 ms is") << QVector<int>{0, 50, 51} << Positions{2 * size};
    // 51 is handed over. 100 is 49 ms after it and held back, and 103 is 52 ms after it and handed
    // over. Counting from the frame at 100 would have held back 103 too.
    QTest::newRow("the interval counts from the last hand-over")
        << QVector<int>{0, 51, 100, 103} << Positions{size, 3 * size};
    // A time that runs backwards does not block the stream until the old time is reached again.
    QTest::newRow("earlier than the last hand-over is handed over") << QVector<int>{100, 0} << Positions{size};
}

void tst_VornKepStream::pacesKind2()
{
    QFETCH(QVector<int>, times);
    QFETCH(Positions, handedOver);
    QVector<KepFrameMaker> makers;
    for (const int ms : times)
        makers << kind2(0, ms);
    Feeder feeder;
    feeder.stream.setInterval(50);
    feeder.feed(frames(makers), 56);
    QCOMPARE(feeder.handedOver, handedOver);
}

// The frame that makes a table due goes into the next table.
void tst_VornKepStream::collectsKind1PerChannel()
{
    QVector<KepFrameMaker> makers;
    for (const auto& [channel, ms] : QVector<QPair<int, int>>{{1, 0}, {2, 0}, {1, 10}, {2, 60}, {3, 70}, {1, 200}}) {
        KepFrameMaker maker;
        maker.kind = 1;
        maker.count = 1;
        maker.channel = qint8(channel);
        makers << maker.after(ms);
    }
    Feeder feeder;
    feeder.stream.setInterval(50);
    feeder.feed(frames(makers), 60);
    const int size = 60;
    QCOMPARE(feeder.tables.size(), 2);
    // Each frame is 60 bytes. Channel 1 came at 0 and 120 and the later position replaces the
    // earlier. The frame at 60 ms makes this table due, and being the fourth it opens the next one
    // at position 180.
    QCOMPARE(feeder.tables.at(0), (QMap<qint8, int>{{1, 2 * size}, {2, size}}));
    // The frame at 200 ms makes the second table due, 140 ms after the first. It is left in a
    // third table that is not handed over.
    QCOMPARE(feeder.tables.at(1), (QMap<qint8, int>{{2, 3 * size}, {3, 4 * size}}));
}

void tst_VornKepStream::parsesNothingWithoutClients()
{
    KepFrameMaker maker;
    maker.kind = 1;
    maker.channel = 4;
    Feeder feeder;
    feeder.feed(frames({maker, maker.after(100)}), 1000, false);
    QVERIFY(feeder.handedOver.isEmpty());
    QVERIFY(feeder.tables.isEmpty());
    // Without clients the frames are still recognised: kind, size and time of the last one are
    // kept up to date. The second frame is 100 ms later but within the same second, hence
    // maker.seconds.
    QCOMPARE(int(feeder.stream.lastKind()), 1);
    QCOMPARE(feeder.stream.frameSize(), 56 + 4 * maker.count);
    QCOMPARE(feeder.stream.lastSec2000(), qint64(maker.seconds) - VornKepFrame::epoch2000);
}

// The write position restarts at 0 in the middle of a frame: its first part
// goes along, so no frame is lost and the next search starts at 0.
void tst_VornKepStream::carriesAnUnfinishedFrameOverTheRestart()
{
    Feeder feeder(0);
    const int capacity = feeder.stream.capacity();
    const int frameSize = kind2(1000, 0).make().size();
    // Three frames more than fit whole force the buffer to restart.
    const int frameCount = capacity / frameSize + 3;
    QVector<KepFrameMaker> makers;
    for (int i = 0; i < frameCount; ++i)
        makers << kind2(1000, 10 * i);
    // A frame takes 8056 bytes and a piece 2686, so three pieces are 2 bytes longer than a frame.
    // The piece borders therefore drift through the frames instead of meeting their ends.
    feeder.feed(frames(makers), frameSize / 3 + 1);
    QCOMPARE(feeder.wraps, 1);
    // The first frame sets the time, and each later one must arrive, including the one cut by the
    // restart.
    QCOMPARE(feeder.handedOver.size(), frameCount - 1);
    QVERIFY(feeder.stream.fill() < capacity);
}

void tst_VornKepStream::releaseForgetsTheStream()
{
    Feeder feeder;
    feeder.feed(frames({kind2(0, 0), kind2(0, 100)}), 1000);
    feeder.stream.release();
    QVERIFY(!feeder.stream.allocated());
    QVERIFY(feeder.stream.allocate());
    feeder.stream.setInterval(0);
    // The time of the first frame after the release counts anew.
    feeder.feed(frames({kind2(0, 10), kind2(0, 20)}), 1000);
    // The first 56 is from before the release, the second from after it. Had the old time of 100
    // ms survived, the frame at 10 ms would count as earlier than the last hand-over and add a
    // position 0.
    QCOMPARE(feeder.handedOver, (Positions{56, 56}));
}

QTEST_GUILESS_MAIN(tst_VornKepStream)
#include "tst_vornkepstream.moc"
