/*
 * Wraps a repeating QTimer and a clock that runs beside it. Starting sets both going, and each
 * timeout passes through slotTimeout(), which emits the signal and restarts the clock, so
 * elapsed() and hasExpired() measure from the last start or timeout.
 */
#include "vorntimer.h"

#include <QTimer>

#include "vornscriptobjects.h"

namespace {

constexpr int kDefaultIntervalMs = 1000;
constexpr int kShortestIntervalMs = 5;

} // namespace

VornTimer::VornTimer(QObject* server, QObject* post, QScriptEngine* engine)
    : QObject(vornParentInThread(post, engine))
    , m_timer(new QTimer(this))
{
    Q_UNUSED(server)
    Q_UNUSED(engine)
    m_timer->setInterval(kDefaultIntervalMs);
    // Queued, so the script's handlers run from the event loop after the
    // timer has fired.
    connect(m_timer, &QTimer::timeout, this, &VornTimer::slotTimeout, Qt::QueuedConnection);
}

VornTimer::~VornTimer()
{
    m_timer->stop();
    disconnect(m_timer, nullptr, this, nullptr);
}

bool VornTimer::active() const
{
    return m_timer->isActive();
}

int VornTimer::interval() const
{
    return m_timer->interval();
}

void VornTimer::setInterval(int ms)
{
    // Values from 1 to 4 are raised to 5.
    if (ms > 0)
        m_timer->setInterval(qMax(ms, kShortestIntervalMs));
}

qlonglong VornTimer::elapsed() const
{
    // The time left, not the time passed: 300 ms into an interval of 1000 this gives 700.
    return m_timer->isActive() ? m_timer->interval() - m_clock.elapsed() : 0;
}

bool VornTimer::hasExpired() const
{
    return m_clock.isValid() && m_clock.elapsed() > m_timer->interval();
}

void VornTimer::restart(int ms)
{
    setInterval(ms);
    m_timer->stop();
    m_timer->start();
    m_clock.restart();
}

void VornTimer::single(int ms)
{
    m_singleShot = true;
    restart(ms);
}

void VornTimer::start(int ms)
{
    restart(ms);
}

void VornTimer::stop()
{
    m_timer->stop();
}

void VornTimer::slotTimeout()
{
    // The QTimer itself always repeats. Stopping it before the signal lets a handler start it
    // again.
    if (m_singleShot)
        m_timer->stop();
    emit timeout();
    m_clock.restart();
}
