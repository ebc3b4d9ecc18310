/*
 * Fades one window in or out by changing its opacity on each timer tick. softShow and softHide go
 * through start, which claims m_target and works out the step; tick then calls apply until an end
 * is reached, where the timer stops, the result is reported and m_target is cleared. A set
 * m_target is what makes start refuse a second fade.
 */
#include "vornuifade.h"

#include <QTimer>

#include "vornuireports.h"

namespace {

constexpr int kShortestMs = 200;
constexpr int kLongestMs = 2000;

} // namespace

bool VornUiFade::softShow(QWidget* widget, int ms)
{
    return start(widget, ms, true);
}

bool VornUiFade::softHide(QWidget* widget, int ms)
{
    return start(widget, ms, false);
}

bool VornUiFade::start(QWidget* widget, int ms, bool fadeIn)
{
    if (!widget)
        return true;
    if (m_target)
        return false;
    m_target = widget;
    // Already in the wanted state: apply goes straight to the end value, so the report is still
    // sent and m_target is released.
    if (widget->isVisible() == fadeIn) {
        apply(fadeIn ? 1 : 0);
        return true;
    }
    const double span = qBound(kShortestMs, ms, kLongestMs);
    m_fadeIn = fadeIn;
    // Made transparent before show, so the window does not flash up at full opacity.
    widget->setWindowOpacity(fadeIn ? 0 : 1);
    if (fadeIn)
        widget->show();
    const double opacity = widget->windowOpacity();
    // With a 20 ms timer and 1000 ms the step is 20 * 1 / 1000 = 0.02, about 50 ticks. A request
    // for 50 ms is stretched to 200, one for 5000 cut to 2000.
    m_step = m_timer->interval() * (fadeIn ? 1 - opacity : opacity) / span;
    m_timer->start();
    return true;
}

void VornUiFade::tick()
{
    // The QPointer becomes null when the widget is destroyed during a fade.
    if (!m_target) {
        m_timer->stop();
        return;
    }
    const double opacity = m_target->windowOpacity();
    apply(m_fadeIn ? opacity + m_step : opacity - m_step);
}

void VornUiFade::apply(double opacity)
{
    if (!m_target) {
        m_timer->stop();
        return;
    }
    opacity = qBound(0.0, opacity, 1.0);
    m_target->setWindowOpacity(opacity);
    // The margins at both ends let the fade finish although rounding may miss exactly 0 or 1. The
    // report comes before clear because it needs the widget.
    if (opacity < 0.01f) {
        m_timer->stop();
        m_reports.reportEvent(m_target, QStringLiteral("opacity"), QStringLiteral("0"));
        m_target->hide();
        m_target.clear();
    } else if (opacity > 0.99f) {
        m_timer->stop();
        m_reports.reportEvent(m_target, QStringLiteral("opacity"), QStringLiteral("1"));
        m_target->show();
        m_target.clear();
    }
}
