/*
 * Collects bytes from a device until VornFraming finds a whole frame in them, then decodes it. The
 * methods share one loop: look for a frame, check the clock, read more.
 */
#include "framedreads.h"

#include <QElapsedTimer>
#include <QIODevice>
#include <QtTest>

#include "vornframing.h"

namespace {

constexpr int kPauseMs = 5;

bool wholeFrame(const QByteArray& bytes, qint64* length)
{
    return VornFraming::peekLength(bytes, length) && bytes.size() >= *length;
}

// More of what the peer sent; false once the peer has closed.
bool readMore(QIODevice& peer, QByteArray* bytes)
{
    // The wait of 0 ms only polls. With nothing there, qWait runs this thread's events for a
    // moment, and the read below may still add nothing; the caller simply comes round again.
    if (peer.bytesAvailable() == 0 && !peer.waitForReadyRead(0)) {
        if (!peer.isOpen())
            return false;
        QTest::qWait(kPauseMs);
    }
    *bytes += peer.readAll();
    return true;
}

QVariant decoded(const QByteArray& frame)
{
    VornFraming reader;
    return reader.decode(frame, VornFraming::DecryptFailure::Drop).value;
}

} // namespace

QByteArray FramedReads::frame(QIODevice& peer, int waitMs)
{
    QByteArray bytes;
    QElapsedTimer clock;
    clock.start();
    qint64 length = 0;
    while (!wholeFrame(bytes, &length) && clock.elapsed() < waitMs && readMore(peer, &bytes)) {
    }
    return bytes;
}

QVariant FramedReads::message(QIODevice& peer, int waitMs)
{
    return decoded(frame(peer, waitMs));
}

QStringList FramedReads::texts(QIODevice& peer, int count, int waitMs)
{
    QStringList texts;
    QByteArray bytes;
    QElapsedTimer clock;
    clock.start();
    qint64 length = 0;
    while (texts.size() < count) {
        // Frames already collected are decoded before the clock is looked at, so three frames that
        // came in one read are all returned even if the time has run out. Bytes after a frame stay
        // for the next round.
        if (wholeFrame(bytes, &length)) {
            texts << decoded(bytes.left(int(length))).toString();
            bytes.remove(0, int(length));
        } else if (clock.elapsed() >= waitMs || !readMore(peer, &bytes)) {
            break;
        }
    }
    return texts;
}
