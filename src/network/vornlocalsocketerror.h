#ifndef VORNLOCALSOCKETERROR_H
#define VORNLOCALSOCKETERROR_H

#include <QMetaType>
#include <QtNetwork/QLocalSocket>

// The local socket classes carry the error code in queued signals and
// script values; the framework declares it for none of them.
Q_DECLARE_METATYPE(QLocalSocket::LocalSocketError)

#endif
