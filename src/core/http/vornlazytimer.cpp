#include "vornlazytimer.h"

VornLazyTimer::VornLazyTimer(QObject* owner, std::function<void()> expired)
    : m_expired(std::move(expired))
{
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, owner, [this] { fire(); });
}

void VornLazyTimer::start(int ms)
{
    m_due.setRemainingTime(ms);
    m_active = true;
    if (m_timer.isActive() && m_timerDue <= m_due)
        return;
    m_timer.start(ms);
    m_timerDue = m_due;
}

void VornLazyTimer::fire()
{
    if (!m_active)
        return;
    const qint64 left = m_due.remainingTime();
    if (left > 0) {
        m_timer.start(int(left));
        m_timerDue = m_due;
        return;
    }
    m_active = false;
    m_expired();
}
