/*
 * Checks the siren in two ways: through a source object, whose frame signal hands over a buffer,
 * and through the static frameSirena(), which fills a buffer the test owns and advances a counter
 * the test passes in. The second serves as the reference for the first, since equal counters and
 * formats must give equal bytes. A source has to be opened by name before start() yields anything.
 * Rows from each _data() function feed the test of the same name.
 */
#include <QtTest>

#include <QtEndian>

#include "soundsourcesynthesizer.h"

// The siren's samples: the worked values, the counter across frames and
// pauses, and the names it knows.
class tst_SoundSourceSynthesizer : public QObject
{
    Q_OBJECT
private slots:
    void firstSamples_data();
    void firstSamples();
    void everyByteOfAFrameIsWritten_data();
    void everyByteOfAFrameIsWritten();
    void counterRunsOnAcrossPauses();
    void onlySirenaIsKnown_data();
    void onlySirenaIsKnown();
    void closeChangesNothing();
};

void tst_SoundSourceSynthesizer::firstSamples_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QList<int>>("samples");
    // The four 16-bit values take the first eight bytes, so with two channels they span two sample
    // frames. In the 8-bit row samples are unsigned around 128, so its leading 128 is the same
    // level as the leading 0 here.
    QTest::newRow("16-bit stereo") << 16 << 2 << QList<int>{0, -29264, 11731, -32227};
    QTest::newRow("8-bit mono") << 8 << 1 << QList<int>{128, 173, 212, 241};
}

void tst_SoundSourceSynthesizer::firstSamples()
{
    QFETCH(int, bits);
    QFETCH(int, channels);
    QFETCH(QList<int>, samples);
    SoundSourceSynthesizer source(nullptr);
    source.setBitsPerSample(bits);
    source.setChannels(channels);
    source.setFrameSizePow2(14);
    QVERIFY(source.open(QStringLiteral("sirena")));
    QByteArray first;
    // Connected before start(), because the first frame comes out inside that call. The bytes are
    // copied during delivery and the pointer is not kept.
    connect(&source, &SoundSourceBase::frame, this, [&](char* d, int n) { first = QByteArray(d, n); });
    source.start();
    QCOMPARE(first.size(), 16384);
    QList<int> got;
    for (int i = 0; i < samples.size(); ++i)
        got << (bits == 8 ? int(quint8(first.at(i))) : int(qFromLittleEndian<qint16>(first.constData() + 2 * i)));
    QCOMPARE(got, samples);
}

void tst_SoundSourceSynthesizer::everyByteOfAFrameIsWritten_data()
{
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("sampleFrames");
    QTest::newRow("16-bit stereo") << 16 << 2 << 1024;
    QTest::newRow("16-bit mono") << 16 << 1 << 2048;
    QTest::newRow("8-bit stereo") << 8 << 2 << 2048;
}

void tst_SoundSourceSynthesizer::everyByteOfAFrameIsWritten()
{
    QFETCH(int, bits);
    QFETCH(int, channels);
    QFETCH(int, sampleFrames);
    // Two passes over one buffer with different fills: a byte the siren
    // left alone keeps its fill and differs between them.
    QByteArray a(4096, '\x5A'), b(4096, '\xA5');
    quint64 counterA = 0, counterB = 0;
    SoundSourceSynthesizer::frameSirena(a.data(), counterA, 4096, bits, channels, 22050);
    SoundSourceSynthesizer::frameSirena(b.data(), counterB, 4096, bits, channels, 22050);
    QCOMPARE(a, b);
    // The counter moves by sample frames, not bytes: 4096 bytes of 16-bit stereo at 4 bytes each
    // make 1024.
    QCOMPARE(counterA, quint64(sampleFrames));
}

void tst_SoundSourceSynthesizer::counterRunsOnAcrossPauses()
{
    SoundSourceSynthesizer source(nullptr);
    source.setFrameSizePow2(12);
    QVERIFY(source.open(QStringLiteral("sirena")));
    QByteArray frames;
    connect(&source, &SoundSourceBase::frame, this, [&](char* d, int n) { frames.append(d, n); });
    source.start();
    source.pause();
    source.synch();
    source.resume();
    source.synch();
    QCOMPARE(frames.size(), 2 * 4096);
    // One call over 8192 bytes is the reference: the source's two frames match it only if the
    // counter kept its value through the pause. The arguments 16, 2 and 22050 have to equal the
    // source's defaults, as only the frame size is set above.
    QByteArray expected(2 * 4096, '\0');
    quint64 counter = 0;
    SoundSourceSynthesizer::frameSirena(expected.data(), counter, 2 * 4096, 16, 2, 22050);
    QCOMPARE(frames, expected);
    // Unlike resume(), a new start() goes back to counter 0, so the third frame repeats the first
    // 4096 bytes.
    source.start();
    QCOMPARE(frames.mid(2 * 4096), expected.left(4096));
}

void tst_SoundSourceSynthesizer::onlySirenaIsKnown_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("known");
    QTest::newRow("sirena") << "sirena" << true;
    QTest::newRow("capital") << "Sirena" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_SoundSourceSynthesizer::onlySirenaIsKnown()
{
    QFETCH(QString, name);
    QFETCH(bool, known);
    SoundSourceSynthesizer source(nullptr);
    QCOMPARE(source.open(name), known);
    // A refused name leaves the source silent, while the known one gives exactly one frame from
    // start() alone.
    QSignalSpy frames(&source, &SoundSourceBase::frame);
    source.start();
    QCOMPARE(frames.count(), known ? 1 : 0);
}

void tst_SoundSourceSynthesizer::closeChangesNothing()
{
    SoundSourceSynthesizer source(nullptr);
    QVERIFY(source.open(QStringLiteral("sirena")));
    QSignalSpy closed(&source, &SoundSourceBase::closed);
    QSignalSpy frames(&source, &SoundSourceBase::frame);
    source.close();
    // The source still starts after close(), without another open().
    source.start();
    QCOMPARE(closed.count(), 0);
    QCOMPARE(frames.count(), 1);
}

QTEST_GUILESS_MAIN(tst_SoundSourceSynthesizer)
#include "tst_soundsourcesynthesizer.moc"
