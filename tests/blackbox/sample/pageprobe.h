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
    // The probe page from an origin such as "https://localhost:8443", with
    // the browser's extra arguments; its reports still go to a loopback
    // peer over plain HTTP, which a page of https:// may reach.
    bool watchAt(const QString& origin, const QString& page, const QString& elementId,
                 const QStringList& browserArguments = QStringList());
    // Every text the element has shown, in order.
    QStringList shown() const;
    QString browserOutput() { return m_browser.output(); }

private:
    LoopbackPeer m_reports;
    HeadlessChromium m_browser;
};

#endif
