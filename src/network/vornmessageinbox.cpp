/*
 * Moves events through a deque and keeps a running byte total beside it, with the lock held for
 * the whole of each put and take.
 */
#include "vornmessageinbox.h"

VornMessageInbox::Put VornMessageInbox::put(VornStreamDecoder::Event event)
{
    QMutexLocker locker(&m_lock);
    const bool wasEmpty = m_events.empty();
    m_bytes += event.bytes;
    m_events.push_back(std::move(event));
    // True only on the change to full: the 4096th waiting message reports it, later puts do not
    // until a take clears m_full.
    const bool full = !m_full && overBound();
    m_full = m_full || full;
    return Put{wasEmpty, full};
}

VornMessageInbox::Take VornMessageInbox::take(VornStreamDecoder::Event* event)
{
    QMutexLocker locker(&m_lock);
    if (m_events.empty())
        return Take::Nothing;
    *event = std::move(m_events.front());
    m_events.pop_front();
    m_bytes -= event->bytes;
    // Half of the bound: a peer that keeps sending is read in batches, not
    // message by message.
    if (m_full && int(m_events.size()) <= kMaxMessages / 2 && m_bytes <= kMaxBytes / 2) {
        m_full = false;
        return Take::TakenReadOn;
    }
    return Take::Taken;
}

bool VornMessageInbox::overBound() const
{
    return int(m_events.size()) >= kMaxMessages || m_bytes >= kMaxBytes;
}
