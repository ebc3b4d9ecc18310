#ifndef VORNHTTPUSERAGENT_H
#define VORNHTTPUSERAGENT_H

#include <QString>

struct VornHttpRequest;

// The browser of a connection and its major version, read from the
// User-Agent header of the request asked about first; 0 for another browser.
// Internet Explorer and Firefox are each read on their own, the Chromium
// family (Chrome, Opera, Edge) together.
class VornHttpUserAgent
{
public:
    int ie(const VornHttpRequest& request);
    int firefox(const VornHttpRequest& request);
    int chrome(const VornHttpRequest& request);
    int opera(const VornHttpRequest& request);
    int edge(const VornHttpRequest& request);

    // From the lower-case agent text.
    static int ieOf(const QString& agent);
    static int firefoxOf(const QString& agent);
    struct Chromium
    {
        int chrome = 0;
        int opera = 0;
        int edge = 0;
    };
    static Chromium chromiumOf(const QString& agent);

private:
    static QString agentOf(const VornHttpRequest& request);
    void readChromium(const VornHttpRequest& request);

    int m_ie = -1;
    int m_firefox = -1;
    bool m_chromiumRead = false;
    Chromium m_chromium;
};

#endif
