#ifndef VORNLAZYTIMER_H
#define VORNLAZYTIMER_H

#include <QDeadlineTimer>
#include <QTimer>

#include <functional>

// A deadline that moves with every request and is seldom reached: moving
// or stopping it only reads the clock. The timer behind it is started again
// only when it fires before the deadline or would fire after it.
class VornLazyTimer
{
public:
    // `expired` runs in the thread of `owner`, never after its end.
    VornLazyTimer(QObject* owner, std::function<void()> expired);
    VornLazyTimer(const VornLazyTimer&) = delete;
    VornLazyTimer& operator=(const VornLazyTimer&) = delete;

    // The deadline is `ms` from now, whatever it was.
    void start(int ms);
    void stop() { m_active = false; }
    bool isActive() const { return m_active; }

private:
    void fire();

    QTimer m_timer;
    QDeadlineTimer m_due;
    QDeadlineTimer m_timerDue;
    bool m_active = false;
    std::function<void()> m_expired;
};

#endif
