/*
 * Builds small WAV files in a temporary directory and runs a file source and a file recorder over
 * such files. wav() makes the bytes, patched() changes single header fields, and write() puts them
 * on disk and returns the path that open() takes. Playback is pulled: start() gives the first
 * frame and later synch() calls the next ones, until ended and then closed are emitted. Recordings
 * are checked by reading them back, with the header going through WavHeader::parse().
 */
#include <QtTest>

#include "soundsinkpcmfile.h"
#include "soundsourcepcmfile.h"
#include "soundsourcesynthesizer.h"
#include "wavheader.h"

namespace {

// Keeps the derived fields consistent: 16-bit stereo at 44100 Hz gets a blockAlign of 2 * 16 / 8 =
// 4 and 176400 bytes per second. riffSize leaves out the first 8 of the 44 header bytes, hence 36
// plus the data.
QByteArray wav(quint16 bits, quint16 channels, quint32 rate, const QByteArray& data)
{
    WavHeader h;
    h.bitsPerSample = bits;
    h.channels = channels;
    h.samplesPerSec = rate;
    h.blockAlign = quint16(channels * bits / 8);
    h.bytesPerSec = rate * h.blockAlign;
    h.dataSize = quint32(data.size());
    h.riffSize = h.dataSize + 36;
    return h.toBytes() + data;
}

// Works on its own copy, so the caller's good bytes stay usable for the next row. The replacement
// covers as many bytes as it brings, which keeps later offsets valid.
QByteArray patched(QByteArray bytes, int at, const QByteArray& with)
{
    return bytes.replace(at, with.size(), with);
}

} // namespace

// The WAV source over files the test writes, and the recorder's files.
class tst_SoundWavFiles : public QObject
{
    Q_OBJECT
private slots:
    void takesTheFormatAndPlayTime();
    void playTimeBeyondATimer();
    void refusedHeaders_data();
    void refusedHeaders();
    void lastFramePaddedThenEnded_data();
    void lastFramePaddedThenEnded();
    void reopenClosesTheOldFile();
    void stopAndResume();
    void recorderHeaders();
    void recorderNeedsASource();
    void recorderTakesASirenFrameByFrame();

private:
    QString write(const QString& name, const QByteArray& bytes);
    QTemporaryDir m_dir;
};

// The local QFile closes on return, which flushes the bytes before a source opens the path.
QString tst_SoundWavFiles::write(const QString& name, const QByteArray& bytes)
{
    QFile file(m_dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(bytes);
    return file.fileName();
}

void tst_SoundWavFiles::takesTheFormatAndPlayTime()
{
    SoundSourcePcmFile source(nullptr);
    QVERIFY(source.open(write(QStringLiteral("a.wav"), wav(16, 2, 44100, QByteArray(441000, '\1')))));
    QCOMPARE(source.bitsPerSample(), 16);
    QCOMPARE(source.channels(), 2);
    QCOMPARE(source.samplesPerSec(), 44100);
    // 441000 bytes at 176400 per second are 2500 ms. The RIFF size counts 36 bytes more, about 0.2
    // ms, which is lost when the time is cut to whole ms.
    QCOMPARE(source.playTimeMs(), 2500);
}

void tst_SoundWavFiles::playTimeBeyondATimer()
{
    WavHeader header;
    header.riffSize = 0xFFFFFFFFu;
    header.channels = 1;
    header.samplesPerSec = 1;
    header.bitsPerSample = 1;
    // (2^32 - 1) * 1000 / 0.125 is about 3.4e13 ms, far beyond an int, so the result stops at the
    // int maximum.
    QCOMPARE(header.playTimeMs(), std::numeric_limits<int>::max());
}

void tst_SoundWavFiles::refusedHeaders_data()
{
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray good = wav(16, 1, 22050, QByteArray(100, '\1'));
    // Lengths are passed explicitly because a plain C string would end at the first zero byte.
    // Offset 16 holds the format chunk's size, 20 the format code, 22 the channels, 24 the rate,
    // 34 the bits and 36 the next chunk's name.
    QTest::newRow("format chunk of 18") << patched(good, 16, QByteArray("\x12\0\0\0", 4));
    QTest::newRow("format code 3") << patched(good, 20, QByteArray("\x03\0", 2));
    QTest::newRow("3 channels") << patched(good, 22, QByteArray("\x03\0", 2));
    // One byte short of a full header.
    QTest::newRow("short file") << good.left(43);
    QTest::newRow("no data chunk") << patched(good, 36, "LIST");
    QTest::newRow("rate 0") << patched(good, 24, QByteArray(4, '\0'));
    QTest::newRow("no bits") << patched(good, 34, QByteArray(2, '\0'));
}

void tst_SoundWavFiles::refusedHeaders()
{
    QFETCH(QByteArray, bytes);
    SoundSourcePcmFile source(nullptr);
    // Connected before open(), so that a closed signal from the refused open would be counted.
    QSignalSpy closed(&source, &SoundSourceBase::closed);
    QVERIFY(!source.open(write(QStringLiteral("bad.wav"), bytes)));
    source.start();
    QSignalSpy frames(&source, &SoundSourceBase::frame);
    source.synch();
    QCOMPARE(frames.count(), 0);
    QCOMPARE(closed.count(), 0);
}

void tst_SoundWavFiles::lastFramePaddedThenEnded_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<char>("silence");
    // Silence is 0 for signed 16-bit samples but the middle value 0x80 for unsigned 8-bit ones.
    QTest::newRow("16 bits") << 16 << '\0';
    QTest::newRow("8 bits") << 8 << char(0x80);
}

void tst_SoundWavFiles::lastFramePaddedThenEnded()
{
    QFETCH(int, bits);
    QFETCH(char, silence);
    const QByteArray data(5000, '\x11');
    SoundSourcePcmFile source(nullptr);
    source.setFrameSizePow2(12);
    QVERIFY(source.open(write(QStringLiteral("pad.wav"), wav(quint16(bits), 1, 11025, data))));
    QByteArray played;
    connect(&source, &SoundSourceBase::frame, this, [&](char* d, int n) { played.append(d, n); });
    QSignalSpy ended(&source, &SoundSourceBase::ended);
    QSignalSpy closed(&source, &SoundSourceBase::closed);
    source.start();
    source.synch();
    // Two frames of 4096: the second holds the remaining 904 data bytes and 3192 bytes of silence.
    QCOMPARE(played.size(), 8192);
    QCOMPARE(played.left(5000), data);
    QCOMPARE(played.mid(5000), QByteArray(8192 - 5000, silence));
    QCOMPARE(ended.count(), 0);
    // The end is reported when a frame is asked for and none is left, not together with the padded
    // one.
    source.synch();
    QCOMPARE(ended.count(), 1);
    QCOMPARE(played.size(), 8192);
    // wait() succeeds only for a signal emitted while it runs the event loop, so closed has to
    // arrive after the synch() that gave ended, not inside it.
    QVERIFY(closed.wait(20000));
    QCOMPARE(closed.count(), 1);
}

void tst_SoundWavFiles::reopenClosesTheOldFile()
{
    const QString file = write(QStringLiteral("r.wav"), wav(16, 2, 22050, QByteArray(64, '\1')));
    SoundSourcePcmFile source(nullptr);
    QVERIFY(source.open(file));
    // Connected after the first open(), so the one signal counted comes from the second.
    QSignalSpy closed(&source, &SoundSourceBase::closed);
    QVERIFY(source.open(file));
    QCOMPARE(closed.count(), 1);
}

void tst_SoundWavFiles::stopAndResume()
{
    SoundSourcePcmFile source(nullptr);
    source.setFrameSizePow2(12);
    // Three frames of data keep the file from running out, so the counts show only what stop() and
    // resume() do.
    QVERIFY(source.open(write(QStringLiteral("s.wav"), wav(16, 2, 22050, QByteArray(3 * 4096, '\2')))));
    QSignalSpy frames(&source, &SoundSourceBase::frame);
    source.start();
    source.stop();
    source.synch();
    QCOMPARE(frames.count(), 1);
    source.resume();
    source.synch();
    QCOMPARE(frames.count(), 2);
}

void tst_SoundWavFiles::recorderHeaders()
{
    SoundSourceSynthesizer source(nullptr);
    source.setChannels(1);
    source.setSamplesPerSec(11025);
    SoundSinkPcmFile sink(nullptr);
    sink.setSoundSource(&source);
    const QString file = m_dir.filePath(QStringLiteral("rec.wav"));
    QVERIFY(sink.open(file));
    QFile written(file);
    // The header is on disk once open() returns: a separate QFile sees its 44 bytes while the sink
    // is still open.
    QCOMPARE(written.size(), 44);
    WavHeader header;
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(WavHeader::parse(written.readAll(), &header));
    written.close();
    QCOMPARE(header.riffSize, 36u);
    QCOMPARE(header.dataSize, 0u);
    QByteArray a(1000, 'a'), b(24, 'b');
    // Frames are handed over directly and the source is never started; it only supplies the
    // format. 1000 + 24 bytes make a dataSize of 1024 and a riffSize of 1060, both in the file
    // after close().
    sink.frame(a.data(), a.size());
    sink.frame(b.data(), b.size());
    sink.close();
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    QVERIFY(WavHeader::parse(bytes, &header));
    QCOMPARE(header.riffSize, 1060u);
    QCOMPARE(header.dataSize, 1024u);
    QCOMPARE(header.channels, quint16(1));
    QCOMPARE(header.samplesPerSec, 11025u);
    QCOMPARE(header.bytesPerSec, 22050u);
    QCOMPARE(header.blockAlign, quint16(2));
    QCOMPARE(bytes.mid(44), a + b);
}

void tst_SoundWavFiles::recorderNeedsASource()
{
    SoundSinkPcmFile sink(nullptr);
    const QString file = m_dir.filePath(QStringLiteral("none.wav"));
    QVERIFY(!sink.open(file));
    // A refused open must not leave an empty file behind.
    QVERIFY(!QFile::exists(file));
}

// The siren answers synch() at once; the recorder asks through the event
// loop, so each frame is written by a call of its own, in order.
void tst_SoundWavFiles::recorderTakesASirenFrameByFrame()
{
    SoundSourceSynthesizer source(nullptr);
    source.setFrameSizePow2(12);
    QVERIFY(source.open(QStringLiteral("sirena")));
    SoundSinkPcmFile sink(nullptr);
    sink.setSoundSource(&source);
    QVERIFY(sink.open(m_dir.filePath(QStringLiteral("siren.wav"))));
    // Connected before start() so the first frame counts too. The file size is compared with this
    // count, which would reveal a frame lost or written twice.
    QSignalSpy frames(&source, &SoundSourceBase::frame);
    source.start();
    QTRY_VERIFY_WITH_TIMEOUT(frames.count() >= 3, 20000);
    source.stop();
    sink.close();
    QFile written(m_dir.filePath(QStringLiteral("siren.wav")));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.size() - 44, qint64(frames.count()) * 4096);
}

QTEST_GUILESS_MAIN(tst_SoundWavFiles)
#include "tst_soundwavfiles.moc"
