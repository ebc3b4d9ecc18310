#ifndef VORNHTTPCGIENVIRONMENT_H
#define VORNHTTPCGIENVIRONMENT_H

#include <QString>
#include <QStringList>

class VornHttpHandler;
class VornHttpRequest;
struct VornHttpExchange;

// The environment a CGI program runs in for the request of a connection:
// the CGI variables, then the request's headers as NAME=value, with the
// user and password of a Basic authorization as PHP reads them.
class VornHttpCgiEnvironment
{
public:
    // `scriptFile`: the program's script, empty for none; `answering`: the
    // post whose folders make the document root, null for the static one.
    static QStringList of(VornHttpExchange& exchange, const VornHttpHandler* answering, const QString& scriptFile);
    static QStringList headerVariables(const VornHttpRequest& request);
    // The query's arguments decoded, joined again with '&'.
    static QString queryString(const VornHttpRequest& request);
};

#endif
