#ifndef VORNHTTPSPECIALANSWERS_H
#define VORNHTTPSPECIALANSWERS_H

#include <QByteArray>

#include "vornhttprequest.h"

class VornHttpUserAgent;
struct VornHttpExchange;

// The answers a connection gives of its own as it dispatches a request,
// before any post sees it: a CORS preflight, the workspace that a local
// browser's DevTools ask for, and the refusal of a method no post takes.
// Each returns what to answer; the connection writes it.
class VornHttpSpecialAnswers
{
public:
    // The whole answer to an OPTIONS request.
    static QByteArray preflight(const VornHttpExchange& exchange, VornHttpUserAgent& agent);
    // Whether a request may be the DevTools' probe: asked of every GET, so
    // it looks at the path's first element only, inline.
    static bool mayBeDevToolsProbe(const VornHttpRequest& request)
    {
        const QStringList& elements = request.pathElements;
        return !elements.isEmpty() && !elements.first().isEmpty() && elements.first().at(0) == QLatin1Char('.');
    }
    // The JSON body that names the workspace of the post a local browser's
    // session is on, for its DevTools' probe; null when the request is no
    // such probe or names no post.
    static QByteArray devToolsWorkspace(VornHttpExchange& exchange);
    // The status of a method no post takes, logged.
    static int refuseMethod(const VornHttpExchange& exchange);

private:
    static QString sessionOfCookie(const VornHttpExchange& exchange);
};

#endif
