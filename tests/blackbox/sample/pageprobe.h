#ifndef PAGEPROBE_H
#define PAGEPROBE_H

#include <QString>
#include <QStringList>

#include "headlesschromium.h"
#include "loopbackpeer.h"

// A served page watched in headless Chromium: a probe page of the test,
// beside it in stat/, holds it in a frame and reports the text of one of
// its elements to a loopback peer each time it changes.
class PageProbe
{
public:
    // The probe page's file; watch() opens it.
    static QByteArray probePage();
    bool watch(quint16 httpPort, const QString& page, const QString& elementId);
    // Every text the element has shown, in order.
    QStringList shown() const;
    QString browserOutput() { return m_browser.output(); }

private:
    LoopbackPeer m_reports;
    HeadlessChromium m_browser;
};

#endif
