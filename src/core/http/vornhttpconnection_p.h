#ifndef VORNHTTPCONNECTION_P_H
#define VORNHTTPCONNECTION_P_H

#include <QHostAddress>
#include <QString>

#include "vornlog.h"

// The connection and its collaborators log as one unit.
#define VORN_HTTP_LOG_FROM(sender, function, text, level) \
    VLOG_FROM((sender), "src/core/vornhttpconnection", (function), text, level)
#define VORN_HTTP_LOG(function, text, level) VORN_HTTP_LOG_FROM(this, function, text, level)

namespace VornHttp {

// Dotted IPv4 text; an IPv6 address that maps no IPv4 one gives 0.0.0.0.
inline QString ipv4Text(const QHostAddress& address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return QHostAddress(ok ? v4 : 0u).toString();
}

}  // namespace VornHttp

#endif
