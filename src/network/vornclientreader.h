#ifndef VORNCLIENTREADER_H
#define VORNCLIENTREADER_H

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QObject>
#include <QVariant>

#include <memory>

#include "vornframing.h"
#include "vornstreamdecoder.h"

class QTimer;
class VornDirectWriter;
class VornMessageInbox;

// Decodes what one accepted client of a local or TCP server sends, in the
// client's own thread beside its socket worker, so that a peer's frames
// cost the script's thread nothing but the finished messages. It keeps a
// copy of the client's reading settings, which the client object hands
// over whenever a script changes them, and the two deadlines of a link:
// a frame must be whole within the reader's time-out from its length on,
// and a link with no traffic either way for the idle time-out is closed.
class VORNClientReader : public QObject
{
    Q_OBJECT
public:
    struct Settings
    {
        VornFraming framing;
        quint32 maxFrameSize = VornFraming::kDefaultMaxFrameSize;
        qint8 stopChar = 0;
        QString stopWord;
        // 0: no deadline.
        int frameTimeoutMs = 0;
        int idleTimeoutMs = 0;
        // The server's trace flag: the unpacking lines.
        bool traceLog = false;
    };

    // What the script's thread may ask while this one decodes; shared, as
    // a client thread that would not stop may outlive its object.
    struct Backlog
    {
        QAtomicInt bytes = 0;
        QAtomicInt hasLine = 0;
    };

    // Messages and version changes go to the inbox. Answers sent past the
    // worker count as traffic by the direct writer's time.
    VORNClientReader(const Settings& settings, std::shared_ptr<Backlog> backlog,
                     std::shared_ptr<VornMessageInbox> inbox, std::shared_ptr<const VornDirectWriter> direct,
                     QObject* parent = nullptr);

signals:
    // The inbox was empty and has something now.
    void arrived();
    // The link is to close: a bad frame or a deadline passed.
    void broken();
    // The inbox is full: the socket is to wait unread, and to be read on.
    void paused();
    void resumed();
    void s_msg(const char* file, int line, const char* function, const QString& text, int level);

public slots:
    // Runs in the client's thread before the first bytes.
    void start();
    void feed(const QByteArray& data);
    // Something was written to the peer.
    void noteTraffic();
    void apply(const Settings& settings);
    // The script's thread took the inbox down from full.
    void readOn();

private slots:
    void frameTimedOut();
    void idleTimedOut();

private:
    void report(const char* function, const QString& text, int level);
    void deliver(const QList<VornStreamDecoder::Event>& events);
    void followFrame();
    void restartIdle();
    void noteActivity();

    Settings m_settings;
    VornStreamDecoder m_decoder;
    QTimer* m_frameTimer = nullptr;
    QTimer* m_idleTimer = nullptr;
    // Traffic only notes the time: the idle timer, armed once, finds it
    // when it fires and waits out the rest.
    QElapsedTimer m_lastTraffic;
    quint64 m_timedFrame = 0;
    bool m_broken = false;
    // While the inbox is full no frame is awaited: its rest waits unread.
    bool m_paused = false;
    std::shared_ptr<Backlog> m_backlog;
    std::shared_ptr<VornMessageInbox> m_inbox;
    std::shared_ptr<const VornDirectWriter> m_direct;
};

#endif
