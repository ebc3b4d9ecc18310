#ifndef VORNMESSAGEINBOX_H
#define VORNMESSAGEINBOX_H

#include <QMutex>

#include <deque>

#include "vornstreamdecoder.h"

// What a client's reader decoded, waiting for the script's thread: the
// reader puts messages and version changes in, the client object takes
// them out one by one, so that a batch costs one wake-up and a handler that
// turns the event loop still gets the rest in order. A peer that sends
// faster than the script takes would grow it without end: past its bound
// the inbox says it is full, the reader stops reading the socket, and the
// peer waits in the kernel's buffers until the script has taken half.
class VornMessageInbox
{
public:
    // Per client; a single message above the bytes still gets in alone.
    static constexpr int kMaxMessages = 4096;
    static constexpr qint64 kMaxBytes = 8 * 1024 * 1024;

    struct Put
    {
        // The inbox was empty: the taker is to be woken.
        bool wake;
        // The reader is to stop reading until the taker says otherwise.
        bool full;
    };
    enum class Take
    {
        Nothing,
        Taken,
        // Taken, and the inbox came down from full: the reader may read on.
        TakenReadOn,
    };

    Put put(VornStreamDecoder::Event event);
    Take take(VornStreamDecoder::Event* event);

private:
    bool overBound() const;

    QMutex m_lock;
    std::deque<VornStreamDecoder::Event> m_events;
    qint64 m_bytes = 0;
    // Under the lock with the events, so that a take never misses a full
    // that a put is about to report.
    bool m_full = false;
};

#endif
