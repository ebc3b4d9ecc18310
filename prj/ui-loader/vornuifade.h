#ifndef VORNUIFADE_H
#define VORNUIFADE_H

#include <QPointer>
#include <QWidget>

class QTimer;
class VornUiReports;

// One fade of a window's opacity at a time, stepped by the loader's
// opacity timer.
class VornUiFade
{
public:
    VornUiFade(QTimer* timer, const VornUiReports& reports) : m_timer(timer), m_reports(reports) {}

    // False while another fade runs.
    bool softShow(QWidget* widget, int ms);
    bool softHide(QWidget* widget, int ms);
    void tick();
    QString fadingName() const { return m_target ? m_target->objectName() : QString(); }
    bool running() const { return !m_target.isNull(); }

private:
    bool start(QWidget* widget, int ms, bool fadeIn);
    void apply(double opacity);

    QTimer* m_timer;
    const VornUiReports& m_reports;
    QPointer<QWidget> m_target;
    bool m_fadeIn = false;
    double m_step = 0;
};

#endif
