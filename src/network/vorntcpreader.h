#ifndef VORNTCPREADER_H
#define VORNTCPREADER_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QVariant>

#include <memory>

#include "vornrawlinecutter.h"
#include "vorntcppacketproto.h"
#include "vornwaitstep.h"

class QObject;
class VORNFramedSettings;
struct VornTcpLink;
struct VornTrafficCounters;

// The reader of a TCP client or scanner: cuts what its socket receives into
// framed messages, or in raw mode by a packet header, a length field, a
// stop character, a stop word or arrival. A line of the stop rules waits in
// the buffer for its end without holding the owner's thread. For the rest
// of any other message it blocks the owner's thread in short steps, for at
// most `timeout` ms without a new byte and for at most kOverallFactor times
// that in all, so a peer that trickles bytes cannot hold the thread. It
// shares the link, the settings and the counters of the object it reads
// for, and hands that object what it finds.
class VornTcpReader
{
public:
    static constexpr int kOverallFactor = 10;

    // What the reader hands to the object it reads for.
    class Owner
    {
    public:
        // The object whose end ends a read: a script handler may delete it.
        virtual QObject* guard() = 0;
        virtual void deliver(const QVariant& message) = 0;
        virtual void versionChanged(quint8 peerVersion, quint8 ownVersion) = 0;
        virtual void report(const char* function, const QString& text, int level) = 0;
        // The trace flag every traffic line tests.
        virtual bool trace() const = 0;
        // The wait step while the rest of a frame is out.
        virtual int frameWaitMs() const = 0;

    protected:
        ~Owner() = default;
    };

    VornTcpReader(VornTcpLink& link, VORNFramedSettings& settings, VornTrafficCounters& traffic, Owner& owner);
    ~VornTcpReader();

    // Takes in what the socket holds and delivers every whole message.
    void read();
    void clear();
    // Bytes and line feeds taken from the socket so far; line feeds are
    // counted only while watchLines is on.
    qint64 taken() const { return m_taken; }
    qint64 linesTaken() const { return m_linesTaken; }
    bool watchLines = false;
    // Bytes that reach the socket within ms, read or not (a reader call may
    // deliver them meanwhile); 0 when the link ends or a close is asked for.
    qint64 arrivedWithin(int ms, int stepMs);
    // One wait for more input on the socket. Qt reports the end of such a
    // wait as a time-out error of the socket; it is none of the link's.
    bool waitStep(int ms);
    bool inWaitStep() const { return m_waitStep.running(); }

    int rawOffset = 0;
    int rawLength = 0;
    int rawLenAdd = 0;
    qint8 stopChar = 0;
    QString stopWord;
    std::unique_ptr<VornTcpPacketProto> proto;

private:
    class Deadline;

    bool readFrame();
    bool readRaw();
    bool readPackets();
    bool readLengthField();
    bool readToStopChar();
    bool readToStopWord();
    bool readArrived();
    // Blocks until the buffer holds `length` bytes; false after a time-out.
    bool collect(qint64 length);
    // One step of a wait for more input: false, the time-out handled, once
    // the deadline has passed or the link is gone.
    bool awaitMore(Deadline& deadline, int waitMs);
    bool takeAvailable();
    bool linkLost() const;
    void timedOut();
    void dropInput(bool abortSocket);
    bool deliverBytes(const QByteArray& bytes) const;
    bool deliverRaw(int length);
    bool deliverPending();
    bool takeLine(const VornRawLineCutter::Cut& cut);
    QString peerText() const;

    VornTcpLink& m_link;
    VORNFramedSettings& m_settings;
    VornTrafficCounters& m_traffic;
    Owner& m_owner;
    QByteArray m_buffer;
    qint64 m_pending = 0;
    VornRawLineCutter m_lines;
    qint64 m_taken = 0;
    qint64 m_linesTaken = 0;
    bool m_busy = false;
    VornWaitStep m_waitStep;
};

#endif
