#ifndef VORNEXCHANGECYCLE_H
#define VORNEXCHANGECYCLE_H

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>

#include "portrask.h"

class QObject;
class VornReplyCheck;
struct VornQueueState;

// The exchange of a port queue's thread, one task at a time: opens and
// configures the port, frames the request, writes it after the line was
// quiet with RS-485 direction control and reads the reply until one of its
// end conditions. It waits on the line itself, never in fixed steps: it
// wakes for the first byte of a reply and, while it knows how many more must
// come, once they can all be there; a time limit ends the wait when it runs
// out. Each call returns the step the queue takes next with the task; the
// queue alone talks to the task's object.
class VornExchangeCycle
{
    Q_DECLARE_TR_FUNCTIONS(VornExchangeCycle)

public:
    enum class Step {
        // The task's status changed: the queue tells the task, then resumes.
        Publish,
        // The queue runs the task's pre-write handlers, then resumes after them.
        Prewrite,
        // The outcome is in the work: the queue hands it back.
        Finish,
        // The same, and the thread ends: a direct port object holds the port.
        FinishAndStop,
    };

    // Log lines name `logSource`.
    VornExchangeCycle(VornQueueState& state, QObject* logSource);

    // Once on the thread, before its first task.
    void begin();
    Step perform(PORTRASK& work);
    Step resume(PORTRASK& work);
    // `handled` is false when the task went before its handlers ran.
    Step resumeAfterPrewrite(PORTRASK& work, bool handled);

private:
    // Where a performed task stands between two steps.
    enum class Phase { Framed, Written, Reading };

    bool stopped() const;
    bool traces(const PORTRASK* work = nullptr) const;
    // A pause that a stop request ends at once; false when it did.
    bool pause(qint64 ns);
    bool openPort(PORTRASK& work);
    bool configure(PORTRASK& work);
    bool frame(PORTRASK& work);
    bool reframeAfterPrewrite(PORTRASK& work, bool handled);
    bool writeRequest(PORTRASK& work);
    Step finished() const;
    int writeAll(const PORTRASK& work);
    void dropStaleInput(const PORTRASK& work);
    void noteLateReply(const PORTRASK& work);
    void readReply(PORTRASK& work);
    void readIteration(PORTRASK& work, VornReplyCheck& check);
    int bytesWanted(const PORTRASK& work, const VornReplyCheck& check) const;
    void sleepWhileBytesCome(const PORTRASK& work, const VornReplyCheck& check);
    void takeChunk(PORTRASK& work, VornReplyCheck& check, const char* chunk, int size);
    void plainReplyDone(PORTRASK& work);
    void takeChecked(PORTRASK& work, VornReplyCheck& check, const char* chunk, int size);
    qint64 nsToTimeLimit(const PORTRASK& work) const;
    qint64 replySilenceNs(const PORTRASK& work) const;
    void checkTimeLimits(PORTRASK& work);
    void failDevice(PORTRASK& work, const QString& text, int error);
    void failRead(PORTRASK& work);
    void succeed(PORTRASK& work);
    void end(PORTRASK& work, int error);
    QString shown(const PORTRASK& work, const QByteArray& data) const;
    double writeMs() const;

    VornQueueState& s;
    QObject* const m_logSource;
    char m_buffer[2048];
    Phase m_phase = Phase::Framed;
    // The request as the task gave it, before framing.
    QByteArray m_request;
    QByteArray m_framed;
    qint32 m_packetBefore = 0;
    QElapsedTimer m_silenceClock;
    QElapsedTimer m_replyClock;
    QElapsedTimer m_writeClock;
    // The reply of the last request that ended without it may still come
    // for this long after that end.
    QElapsedTimer m_lateReplyClock;
    qint64 m_lateReplyMs = 0;
    int m_replyTimeout = 0;
    int m_echoLeft = 0;
    // One character on the line of the current task, start to stop bit.
    qint64 m_charNs = 0;
    // A byte of the reply (or of its echo) has come.
    bool m_replyBegun = false;
    qint64 m_iteration = 0;
    bool m_done = false;
    bool m_portHeld = false;
};

#endif
