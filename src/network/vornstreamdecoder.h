#ifndef VORNSTREAMDECODER_H
#define VORNSTREAMDECODER_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

class VornFraming;

// Cuts the bytes a server's client receives into messages: framed messages
// by the framing's rules, or in raw mode by a stop character, a stop word
// or what arrived. No socket and no waiting: the bytes come from the
// client's socket worker and what is not whole stays for the next piece.
class VornStreamDecoder
{
public:
    struct Event
    {
        enum Kind { Message, VersionChanged, Fault };
        Kind kind = Message;
        QVariant value;
        // Bytes the message took on the wire.
        qint64 bytes = 0;
        // The peer's extension version (Message, VersionChanged).
        quint8 peerVersion = 0;
        quint8 ownVersion = 0;
        // Why the link must close (Fault).
        QString text;
    };

    explicit VornStreamDecoder(VornFraming& framing);

    // Appends data and cuts every whole message; after a Fault nothing is
    // buffered any more and the link is to be closed.
    QList<Event> feed(const QByteArray& data, quint32 maxFrameSize);
    void clear();
    int buffered() const { return m_buffer.size(); }
    bool hasLine() const { return m_hasLine; }
    // Whether a frame's length is read and its rest awaited, and how many
    // frames were begun so far: a reader's deadline runs per frame.
    bool collecting() const { return m_pending != 0; }
    quint64 framesBegun() const { return m_framesBegun; }

    qint8 stopChar = 0;
    // Taken as UTF-8, as the clients' readers take theirs, whatever the
    // locale.
    void setStopWord(const QString& word) { m_stopWord = word.toUtf8(); }

private:
    bool cutRaw(QList<Event>* events, quint32 maxFrameSize);
    bool hasMark() const { return stopChar != 0 || !m_stopWord.isEmpty(); }
    int lineEnd() const;
    static bool lineFits(int length, quint32 maxFrameSize);
    bool cutFrame(QList<Event>* events);
    Event fault(const QString& text);
    Event lineRefused();
    void followLine(int kept, const QByteArray& data);

    VornFraming& m_framing;
    QByteArray m_stopWord;
    QByteArray m_buffer;
    qint64 m_pending = 0;
    quint64 m_framesBegun = 0;
    // Whether the buffer holds a line end, followed piece by piece: a
    // frame arriving in many reads is not scanned whole at each.
    bool m_hasLine = false;
};

#endif
