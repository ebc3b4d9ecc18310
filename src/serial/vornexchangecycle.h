#ifndef VORNEXCHANGECYCLE_H
#define VORNEXCHANGECYCLE_H

#include <QByteArray>
#include <QElapsedTimer>

#include "portrask.h"

class VornReplyCheck;
class VornSerialQueue;
struct VornQueueState;

// The body of a port queue's thread: takes one task after another, opens
// and configures the port, frames the request, writes it after the line was
// quiet with RS-485 direction control, reads the reply until one of its end
// conditions and hands the outcome back to the queue. It waits on the line
// itself, never in fixed steps: it wakes for the first byte of a reply and,
// while it knows how many more must come, once they can all be there; a
// time limit ends the wait when it runs out.
class VornExchangeCycle
{
public:
    VornExchangeCycle(VornSerialQueue& queue, VornQueueState& state);

    void run();

private:
    bool stopped() const;
    // A pause that a stop request ends at once; false when it did.
    bool pause(qint64 ns);
    void perform(PORTRASK& work);
    bool openPort(PORTRASK& work);
    bool configure(PORTRASK& work);
    bool frameAfterPrewrite(PORTRASK& work);
    bool writeRequest(PORTRASK& work);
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

    VornSerialQueue& q;
    VornQueueState& s;
    char m_buffer[2048];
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
    bool m_endThread = false;
};

#endif
