#include "vornmessageinbox.h"

bool VORNMessageInbox::put(VORNStreamDecoder::Event event)
{
    QMutexLocker locker(&m_lock);
    const bool wasEmpty = m_events.empty();
    m_events.push_back(std::move(event));
    return wasEmpty;
}

bool VORNMessageInbox::take(VORNStreamDecoder::Event* event)
{
    QMutexLocker locker(&m_lock);
    if (m_events.empty())
        return false;
    *event = std::move(m_events.front());
    m_events.pop_front();
    return true;
}
