/*
 * Checks the part that sources and sinks share, with the synthesizer as a concrete source and a
 * sink that merely counts. The first tests write format values and read back what the source made
 * of them, with the frame size and duration that follow. The last two attach a sink and follow the
 * signals both ways: frame and closed from source to sink, synch from sink to source. They run
 * without an event loop, so the counts are right only because these signals arrive directly.
 */
#include <QtTest>

#include "sounddestbase.h"
#include "soundsourcesynthesizer.h"

namespace {

// A sink that only counts what reaches it.
class CountingSink : public SoundDestBase
{
public:
    explicit CountingSink(QObject* parent = nullptr) : SoundDestBase(parent) {}
    bool open(QString) override { return true; }
    void close() override { ++closes; }
    void frame(char*, int) override { ++frames; }
    int frames = 0;
    // Counts the calls that the source's closed signal makes through the link set by
    // setSoundSource().
    int closes = 0;
};

} // namespace

// The format fields every source has, the frame size and duration they
// give, and the links between a sink and the source it takes frames from.
class tst_SoundSourceBase : public QObject
{
    Q_OBJECT
private slots:
    void defaults();
    void formatWrites_data();
    void formatWrites();
    void frameSizeAndDuration_data();
    void frameSizeAndDuration();
    void durationKeptUntilThePowerChanges();
    void sinkCopiesTheFormat();
    void secondSourceReplacesTheFirst();
};

void tst_SoundSourceBase::defaults()
{
    SoundSourceSynthesizer source(nullptr);
    QCOMPARE(source.bitsPerSample(), 16);
    QCOMPARE(source.channels(), 2);
    QCOMPARE(source.samplesPerSec(), 22050);
    QCOMPARE(source.frameSizePow2(), 13);
    QCOMPARE(source.frameSize(), 8192);
    // 8192 bytes at 22050 * 2 * 2 = 88200 bytes a second last 92.88 ms; the fraction is dropped.
    QCOMPARE(source.frameDurationsMs(), 92);
}

void tst_SoundSourceBase::formatWrites_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<int>("written");
    QTest::addColumn<int>("read");
    QTest::newRow("8 bits") << QByteArray("bitsPerSample") << 8 << 8;
    // A value the source does not support becomes the default, not the nearest one: 12 bits turn
    // into 16, 8000 Hz and 88200 Hz both into 22050.
    QTest::newRow("12 bits") << QByteArray("bitsPerSample") << 12 << 16;
    QTest::newRow("mono") << QByteArray("channels") << 1 << 1;
    QTest::newRow("5 channels") << QByteArray("channels") << 5 << 2;
    QTest::newRow("no channel") << QByteArray("channels") << 0 << 2;
    QTest::newRow("negative channels") << QByteArray("channels") << -3 << 2;
    QTest::newRow("8000 Hz") << QByteArray("samplesPerSec") << 8000 << 22050;
    QTest::newRow("44100 Hz") << QByteArray("samplesPerSec") << 44100 << 44100;
    QTest::newRow("11025 Hz") << QByteArray("samplesPerSec") << 11025 << 11025;
    QTest::newRow("88200 Hz") << QByteArray("samplesPerSec") << 88200 << 22050;
    QTest::newRow("0 Hz") << QByteArray("samplesPerSec") << 0 << 22050;
    // The power is the exception and is held within 12 to 20, so 11 becomes 12 and 25 becomes 20.
    QTest::newRow("power 11") << QByteArray("frameSizePow2") << 11 << 12;
    QTest::newRow("power 25") << QByteArray("frameSizePow2") << 25 << 20;
}

void tst_SoundSourceBase::formatWrites()
{
    QFETCH(QByteArray, property);
    QFETCH(int, written);
    QFETCH(int, read);
    SoundSourceSynthesizer source(nullptr);
    // True means that the property exists and its setter ran; a value that gets replaced passes
    // here too, and the read below shows what was kept.
    QVERIFY(source.setProperty(property.constData(), written));
    QCOMPARE(source.property(property.constData()).toInt(), read);
}

void tst_SoundSourceBase::frameSizeAndDuration_data()
{
    QTest::addColumn<int>("power");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("ms");
    QTest::newRow("12") << 12 << 4096 << 46;
    QTest::newRow("14") << 14 << 16384 << 185;
    // 1048576 bytes at 88200 a second make 11888.6 ms, again cut to whole milliseconds.
    QTest::newRow("20") << 20 << 1048576 << 11888;
}

void tst_SoundSourceBase::frameSizeAndDuration()
{
    QFETCH(int, power);
    QFETCH(int, size);
    QFETCH(int, ms);
    SoundSourceSynthesizer source(nullptr);
    source.setFrameSizePow2(power);
    QCOMPARE(source.frameSize(), size);
    QCOMPARE(source.frameDurationsMs(), ms);
}

void tst_SoundSourceBase::durationKeptUntilThePowerChanges()
{
    SoundSourceSynthesizer source(nullptr);
    source.setSamplesPerSec(44100);
    // 13 is already the power, so nothing is worked out anew: 92 is still the figure for 22050 Hz,
    // although 44100 Hz would give 46.
    source.setFrameSizePow2(13);
    QCOMPARE(source.frameDurationsMs(), 92);
    source.setFrameSizePow2(14);
    // Now it is worked out anew and comes to 92 for another reason: 16384 bytes at 176400 a second
    // last 92.88 ms.
    QCOMPARE(source.frameDurationsMs(), 92);

    SoundSourceSynthesizer small(nullptr);
    small.setBitsPerSample(8);
    small.setChannels(1);
    small.setSamplesPerSec(11025);
    // Going to 12 first makes the step back to 13 a real change; set directly, 13 would equal the
    // default and leave the old duration. The new one is 8192 bytes at 11025 a second, 743 ms.
    small.setFrameSizePow2(12);
    small.setFrameSizePow2(13);
    QCOMPARE(small.frameSize(), 8192);
    QCOMPARE(small.frameDurationsMs(), 743);
}

void tst_SoundSourceBase::sinkCopiesTheFormat()
{
    SoundSourceSynthesizer source(nullptr);
    source.setChannels(1);
    source.setSamplesPerSec(11025);
    CountingSink sink;
    sink.setSoundSource(&source);
    QCOMPARE(int(sink.channels()), 1);
    // One channel of 16 bits makes 2 bytes a sample frame, and 11025 of them a second make 22050
    // bytes. The format is set before the sink is attached, as the sink takes its copy then.
    QCOMPARE(int(sink.blockAlign()), 2);
    QCOMPARE(sink.bytesPerSecond(), 22050u);
    QCOMPARE(sink.property("soundSource").value<SoundSourceBase*>(), &source);
}

void tst_SoundSourceBase::secondSourceReplacesTheFirst()
{
    SoundSourceSynthesizer first(nullptr), second(nullptr);
    QVERIFY(first.open(QStringLiteral("sirena")));
    QVERIFY(second.open(QStringLiteral("sirena")));
    CountingSink sink;
    sink.setSoundSource(&first);
    sink.setSoundSource(&second);
    QSignalSpy firstFrames(&first, &SoundSourceBase::frame);
    first.start();
    // Emitted by hand to show that the closed link to the first source is gone along with the
    // frame link.
    emit first.closed();
    // The first source still emits its frame on start(); it just no longer reaches the sink.
    QCOMPARE(firstFrames.count(), 1);
    QCOMPARE(sink.frames, 0);
    QCOMPARE(sink.closes, 0);
    second.start();
    QCOMPARE(sink.frames, 1);
    QSignalSpy secondFrames(&second, &SoundSourceBase::frame);
    emit sink.synch();
    // A request from the sink goes to the second source alone: one more frame there, while the
    // first stays at the one from its start.
    QCOMPARE(secondFrames.count(), 1);
    QCOMPARE(firstFrames.count(), 1);
}

QTEST_GUILESS_MAIN(tst_SoundSourceBase)
#include "tst_soundsourcebase.moc"
