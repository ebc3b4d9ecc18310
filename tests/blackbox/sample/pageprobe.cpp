/*
 * Opens a probe page in headless Chromium and collects what it reports. The probe page sends each
 * new text of the watched element as the query of a GET to the loopback peer, and shown() reads
 * the texts back from the requests the peer has kept. The probe page has to be served as
 * /probe.html at the origin before a watch begins.
 */
#include "pageprobe.h"

#include <QRegularExpression>
#include <QUrl>

namespace {

// The query names the report port, the page and the element. Each report
// is a request of its own, answered at once so none waits for another.
const char kProbePage[] = R"(<!doctype html>
<html><head><meta charset="utf-8"></head><body><iframe id="watched"></iframe><script>
var asked = new URLSearchParams(location.search);
var frame = document.getElementById('watched');
frame.src = asked.get('page');
var shown = null;
setInterval(function () {
  var element = frame.contentDocument && frame.contentDocument.getElementById(asked.get('element'));
  if (!element || element.textContent === shown)
    return;
  shown = element.textContent;
  new Image().src = 'http://127.0.0.1:' + asked.get('report') + '/report?' + encodeURIComponent(shown);
}, 50);
</script></body></html>
)";

} // namespace

QByteArray PageProbe::probePage()
{
    return kProbePage;
}

bool PageProbe::watch(quint16 httpPort, const QString& page, const QString& elementId)
{
    return watchAt(QStringLiteral("http://127.0.0.1:%1").arg(httpPort), page, elementId);
}

bool PageProbe::watchAt(const QString& origin, const QString& page, const QString& elementId,
                        const QStringList& browserArguments)
{
    m_reports.greeting = "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    if (!m_reports.start())
        return false;
    // The last two values go in with one arg() call: the encoded page holds sequences such as %2F,
    // which a further arg() would take for a place marker. Encoding keeps a page's own ? and &
    // inside the page parameter.
    const QString url = QStringLiteral("%1/probe.html?report=%2&page=%3&element=%4")
                            .arg(origin)
                            .arg(m_reports.serverPort())
                            .arg(QString::fromLatin1(QUrl::toPercentEncoding(page)), elementId);
    return m_browser.open(url, browserArguments);
}

QStringList PageProbe::shown() const
{
    // encodeURIComponent leaves no blank in the text, so \S* ends right before the HTTP version.
    static const QRegularExpression report(QStringLiteral("^GET /report\\?(\\S*) "));
    QStringList texts;
    for (int i = 0; i < m_reports.clients(); ++i) {
        const QRegularExpressionMatch match = report.match(QString::fromLatin1(m_reports.received(i)));
        if (match.hasMatch())
            texts << QUrl::fromPercentEncoding(match.captured(1).toLatin1());
    }
    return texts;
}
