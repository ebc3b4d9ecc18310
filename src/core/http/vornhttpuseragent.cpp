/*
 * Finds browser versions by searching the lower-case User-Agent text for known markers and reading
 * the number behind them. The static parsers work on text alone; the public getters call them on
 * first use and keep the result in the object. Later requests passed to the same object are
 * therefore not looked at for a version already read.
 */
#include "vornhttpuseragent.h"

#include <QStringList>

#include "vornhttprequest.h"

namespace {

// The number behind a marker: the first "."-separated part of what follows it.
int numberBehind(const QString& text, const QString& marker)
{
    // Of "trident/7.0; rv:11.0" the marker leaves "7.0; rv:11.0", and the part before the first
    // dot gives 7. A missing marker or a part that is no number gives 0.
    return text.split(marker).value(1).trimmed().split(QLatin1Char('.')).value(0).trimmed().toInt();
}

QString textBehind(const QString& text, const QString& marker)
{
    return text.split(marker).value(1).trimmed();
}

int leadingNumber(const QString& text)
{
    return text.split(QLatin1Char('.')).value(0).trimmed().toInt();
}

const int s_tridentBase = 4;
const int s_ieOfTridentBase = 8;
const int s_lastTrident = 7;

}  // namespace

QString VornHttpUserAgent::agentOf(const VornHttpRequest& request)
{
    return request.headerValue(QStringLiteral("User-Agent")).toLower();
}

int VornHttpUserAgent::ieOf(const QString& agent)
{
    // Trident is asked before "msie", because Internet Explorer in compatibility view names an
    // older MSIE version beside its real Trident one. Trident 7 gives 7 - 4 + 8 = 11; a number
    // outside 4 to 7 gives 0.
    if (agent.contains(QLatin1String("trident/"))) {
        const int trident = numberBehind(agent, QStringLiteral("trident/"));
        return trident >= s_tridentBase && trident <= s_lastTrident ? trident - s_tridentBase + s_ieOfTridentBase : 0;
    }
    if (agent.contains(QLatin1String("msie")))
        return numberBehind(agent, QStringLiteral("msie"));
    // Firefox carries "; rv:" as well, so it has to be ruled out before that marker is taken for
    // Internet Explorer's.
    if (agent.contains(QLatin1String("firefox")))
        return 0;
    if (agent.contains(QLatin1String("; rv:")))
        return numberBehind(agent, QStringLiteral("; rv:"));
    return 0;
}

int VornHttpUserAgent::firefoxOf(const QString& agent)
{
    return agent.contains(QLatin1String("firefox")) && agent.contains(QLatin1String("; rv:"))
        ? numberBehind(agent, QStringLiteral("; rv:"))
        : 0;
}

VornHttpUserAgent::Chromium VornHttpUserAgent::chromiumOf(const QString& agent)
{
    Chromium found;
    if (!agent.contains(QLatin1String("chrome/")))
        return found;
    QString rest = textBehind(agent, QStringLiteral("chrome/"));
    found.chrome = leadingNumber(rest);
    // Opera and Edge also send a "chrome/" part, with their own behind it: "chrome/120.0
    // safari/537.36 opr/106.0" first sets chrome to 120, then clears it and sets opera to 106.
    if (rest.contains(QLatin1String("opr/"))) {
        rest = textBehind(rest, QStringLiteral("opr/"));
        found.chrome = 0;
        found.opera = leadingNumber(rest);
    }
    if (rest.contains(QLatin1String("edg/"))) {
        rest = textBehind(rest, QStringLiteral("edg/"));
        found.chrome = 0;
        found.edge = leadingNumber(rest);
    }
    return found;
}

int VornHttpUserAgent::ie(const VornHttpRequest& request)
{
    // 0 is a valid result, so -1 marks a version not read yet.
    if (m_ie < 0)
        m_ie = ieOf(agentOf(request));
    return m_ie;
}

int VornHttpUserAgent::firefox(const VornHttpRequest& request)
{
    if (m_firefox < 0)
        m_firefox = firefoxOf(agentOf(request));
    return m_firefox;
}

void VornHttpUserAgent::readChromium(const VornHttpRequest& request)
{
    // Zeros in all three fields may be the real answer, so a flag of its own tells that the text
    // was read.
    if (m_chromiumRead)
        return;
    m_chromium = chromiumOf(agentOf(request));
    m_chromiumRead = true;
}

int VornHttpUserAgent::chrome(const VornHttpRequest& request)
{
    readChromium(request);
    return m_chromium.chrome;
}

int VornHttpUserAgent::opera(const VornHttpRequest& request)
{
    readChromium(request);
    return m_chromium.opera;
}

int VornHttpUserAgent::edge(const VornHttpRequest& request)
{
    readChromium(request);
    return m_chromium.edge;
}
