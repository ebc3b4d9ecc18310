#include "vornanswerdelay.h"

#include <QDeadlineTimer>

#include <algorithm>
#include <memory>

namespace {

qint64 nowNs()
{
    return QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs();
}

} // namespace

VornAnswerDelay& VornAnswerDelay::forThisThread()
{
    thread_local std::unique_ptr<VornAnswerDelay> queue(new VornAnswerDelay);
    return *queue;
}

VornAnswerDelay::VornAnswerDelay()
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { fire(); });
}

void VornAnswerDelay::schedule(QObject* owner, int ms, std::function<void()> due)
{
    const qint64 now = nowNs();
    const qint64 dueNs = now + qint64(qMax(ms, 0)) * 1000000;
    // Almost always the last place: the delay is one setting.
    auto at = std::upper_bound(m_entries.begin(), m_entries.end(), dueNs,
                               [](qint64 value, const Entry& entry) { return value < entry.dueNs; });
    const bool first = at == m_entries.begin();
    m_entries.insert(at, Entry{dueNs, owner, std::move(due)});
    if (first || !m_timer.isActive())
        armFor(dueNs, now);
}

void VornAnswerDelay::fire()
{
    qint64 now = nowNs();
    while (!m_entries.empty() && m_entries.front().dueNs <= now) {
        Entry entry = std::move(m_entries.front());
        m_entries.pop_front();
        // What runs may schedule again: the entry is out of the queue first.
        if (entry.owner)
            entry.due();
        now = nowNs();
    }
    if (!m_entries.empty())
        armFor(m_entries.front().dueNs, now);
}

void VornAnswerDelay::armFor(qint64 dueNs, qint64 nowNs)
{
    const qint64 leftNs = qMax<qint64>(dueNs - nowNs, 0);
    m_timer.start(int((leftNs + 999999) / 1000000));
}
