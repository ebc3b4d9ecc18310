#ifndef VORNSERVERLOG_H
#define VORNSERVERLOG_H

#include <QChar>

#include "vornlog.h"

class QObject;

// The server's collaborators are no QObjects: they log in the name of their
// owner, the server object they keep as m_owner, so their lines read
// "server: ..." as the server's own.
#define VLOG_OWNER(text, level) VLOG_FROM(m_owner, __FILE__, __FUNCTION__, text, level)

// A line of one character between blocks of the log, written without time or
// source and never folded into a series, so each one shows.
void vornLogSeparator(QObject* sender, QChar c = QLatin1Char('-'), int level = 1);

#endif
