/*
 * Drives SoundDestUnix and SoundSourceUnix with a RecordingOssDevice in place of the system calls
 * and compares the recorded lines, in order, with those expected. The sink tests use the
 * synthesizer as their source: it supplies the format for the set-up and then the frames. The
 * capture tests let the source's own thread read from the recorder, so what they count there has
 * to be atomic.
 */
#include <QtTest>

#include <atomic>

#include <sys/soundcard.h>

#include "recordingossdevice.h"
#include "sounddestunix.h"
#include "soundsourcesynthesizer.h"
#include "soundsourceunix.h"

// The OSS sink and capture source over a device that records the calls
// made on it.
class tst_SoundDevices : public QObject
{
    Q_OBJECT
private slots:
    void sinkSetsTheDeviceUp();
    void sinkRefusals_data();
    void sinkRefusals();
    void sinkWritesFramesAndAsksForMore();
    void closedSinkDropsFrames();
    void captureReadsFramesOnItsThread();
    void captureWithoutDeviceStartsNothing();
};

void tst_SoundDevices::sinkSetsTheDeviceUp()
{
    RecordingOssDevice device;
    SoundSourceSynthesizer source(nullptr);
    // Each value differs from the source's defaults of 16 bits, 2 channels and 22050 Hz, so the
    // calls below can only match if the sink took the format from this source.
    source.setBitsPerSample(8);
    source.setChannels(1);
    source.setSamplesPerSec(11025);
    SoundDestUnix sink(nullptr, &device);
    sink.setSoundSource(&source);
    QVERIFY(sink.open(QStringLiteral("/dev/null")));
    // The order matters: format, channels, then rate. The path is opened with access mode 1, write
    // only, and the 0 in each line is the recorder's descriptor, which counts as a valid one.
    QCOMPARE(device.calls(), (QStringList{QStringLiteral("open /dev/null 1"),
                                          QStringLiteral("SETFMT 0 %1").arg(AFMT_U8), QStringLiteral("CHANNELS 0 1"),
                                          QStringLiteral("SPEED 0 11025")}));
    sink.close();
    sink.close();
    // mid(4) skips the four set-up calls. The second close() must add nothing, so one RESET and
    // one close remain.
    QCOMPARE(device.calls().mid(4), (QStringList{QStringLiteral("RESET 0"), QStringLiteral("close 0")}));
}

void tst_SoundDevices::sinkRefusals_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<bool>("attached");
    QTest::addColumn<QStringList>("calls");
    // An empty call list means that the sink gave up before it asked the device to open: here for
    // a path that does not exist, in the next row for want of a source.
    QTest::newRow("no such file") << "/dev/nonexistent" << "" << true << QStringList();
    QTest::newRow("no source") << "/dev/null" << "" << false << QStringList();
    // The first refused request ends the set-up: no CHANNELS or SPEED follows, and the descriptor
    // is closed without a RESET.
    QTest::newRow("format") << "/dev/null" << "SETFMT" << true
                            << QStringList{"open /dev/null 1", "SETFMT 0 16", "close 0"};
    QTest::newRow("rate") << "/dev/null" << "SPEED" << true
                          << QStringList{"open /dev/null 1", "SETFMT 0 16", "CHANNELS 0 2", "SPEED 0 22050", "close 0"};
}

void tst_SoundDevices::sinkRefusals()
{
    QFETCH(QString, device);
    QFETCH(QString, refused);
    QFETCH(bool, attached);
    QFETCH(QStringList, calls);
    RecordingOssDevice recording;
    recording.refuse = refused;
    SoundSourceSynthesizer source(nullptr);
    SoundDestUnix sink(nullptr, &recording);
    if (attached)
        sink.setSoundSource(&source);
    QVERIFY(!sink.open(device));
    QVERIFY(!sink.hasDevice());
    sink.close();
    // Compared after the extra close(), so the list also shows that closing a sink that never
    // opened makes no call.
    QCOMPARE(recording.calls(), calls);
}

void tst_SoundDevices::sinkWritesFramesAndAsksForMore()
{
    RecordingOssDevice device;
    SoundSourceSynthesizer source(nullptr);
    // 2 to the power of 12 makes frames of 4096 bytes, the unit of the counts below.
    source.setFrameSizePow2(12);
    QVERIFY(source.open(QStringLiteral("sirena")));
    SoundDestUnix sink(nullptr, &device);
    sink.setSoundSource(&source);
    QVERIFY(sink.open(QStringLiteral("/dev/null")));
    QSignalSpy frames(&source, &SoundSourceBase::frame);
    source.start();
    // The source emits one frame on start(); the further ones come because the sink asks for them
    // after writing, so three frames prove that the exchange keeps going.
    QTRY_VERIFY_WITH_TIMEOUT(device.written().size() >= 3 * 4096, 20000);
    source.stop();
    // The frame handed over last may still be on its way to the device.
    QTRY_COMPARE_WITH_TIMEOUT(device.written().size() / 4096, frames.count(), 20000);
    sink.close();
    QCOMPARE(device.written().size(), frames.count() * 4096);
    // The single RESET belongs to close(); playing and stopping the source cause none.
    QCOMPARE(device.calls().filter(QStringLiteral("RESET")).size(), 1);
}

void tst_SoundDevices::closedSinkDropsFrames()
{
    RecordingOssDevice device;
    SoundSourceSynthesizer source(nullptr);
    QVERIFY(source.open(QStringLiteral("sirena")));
    SoundDestUnix sink(nullptr, &device);
    sink.setSoundSource(&source);
    QVERIFY(sink.open(QStringLiteral("/dev/null")));
    sink.close();
    QSignalSpy asked(&sink, &SoundDestBase::synch);
    source.start();
    // wait() gives false when no signal came within 200 ms: a closed sink neither writes the frame
    // nor asks for another, so the exchange does not start.
    QVERIFY(!asked.wait(200));
    QVERIFY(device.written().isEmpty());
}

void tst_SoundDevices::captureReadsFramesOnItsThread()
{
    RecordingOssDevice device;
    // Unlike the default 0, so the RESET and close lines below prove that the descriptor from
    // open() is the one used.
    device.descriptor = 7;
    SoundSourceUnix source(nullptr, &device);
    source.setFrameSizePow2(12);
    QVERIFY(source.open(QStringLiteral("/dev/null")));
    QCOMPARE(device.calls().first(), QStringLiteral("open /dev/null 0"));
    // Frames come on the capture thread: a spy's list would be read while
    // that thread appends to it.
    std::atomic<int> frames{0};
    // A direct connection runs the lambda on the capture thread itself, with no event loop in
    // between, hence the atomic counter.
    connect(&source, &SoundSourceBase::frame, this, [&frames](char*, int) { ++frames; }, Qt::DirectConnection);
    source.start();
    QTRY_VERIFY_WITH_TIMEOUT(frames >= 2, 20000);
    source.pause();
    QVERIFY(!source.isRunning());
    // pause() has joined the thread, so the count can no longer change and any growth after
    // resume() comes from the new run.
    const int paused = frames;
    source.resume();
    QTRY_VERIFY_WITH_TIMEOUT(frames > paused, 20000);
    QSignalSpy closed(&source, &SoundSourceBase::closed);
    source.close();
    QCOMPARE(closed.count(), 1);
    QVERIFY(device.calls().contains(QStringLiteral("RESET 7")));
    QCOMPARE(device.calls().last(), QStringLiteral("close 7"));
}

void tst_SoundDevices::captureWithoutDeviceStartsNothing()
{
    RecordingOssDevice device;
    SoundSourceUnix source(nullptr, &device);
    // start() does nothing without a descriptor, so no thread runs and no read is recorded.
    source.start();
    QVERIFY(!source.isRunning());
    QVERIFY(device.calls().isEmpty());
}

QTEST_GUILESS_MAIN(tst_SoundDevices)
#include "tst_sounddevices.moc"
