#ifndef VORNMESSAGEINBOX_H
#define VORNMESSAGEINBOX_H

#include <QMutex>

#include <deque>

#include "vornstreamdecoder.h"

// What a client's reader decoded, waiting for the script's thread: the
// reader puts messages and version changes in, the client object takes
// them out one by one, so that a batch costs one wake-up and a handler that
// turns the event loop still gets the rest in order.
class VORNMessageInbox
{
public:
    // True when the inbox was empty: the taker is to be woken.
    bool put(VORNStreamDecoder::Event event);
    // False when nothing is waiting.
    bool take(VORNStreamDecoder::Event* event);

private:
    QMutex m_lock;
    std::deque<VORNStreamDecoder::Event> m_events;
};

#endif
