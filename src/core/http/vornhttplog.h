#ifndef VORNHTTPLOG_H
#define VORNHTTPLOG_H

#include "vornlog.h"

// A connection and its collaborators log as one unit, under the connection's name.
#define VORN_HTTP_LOG_FROM(sender, function, text, level) \
    VLOG_FROM((sender), "src/core/vornhttpconnection", (function), text, level)
#define VORN_HTTP_LOG(function, text, level) VORN_HTTP_LOG_FROM(this, function, text, level)
// In a collaborator, which names the exchange it serves m_exchange.
#define VORN_EXCHANGE_LOG(function, text, level) VORN_HTTP_LOG_FROM(m_exchange.owner, function, text, level)

#endif
