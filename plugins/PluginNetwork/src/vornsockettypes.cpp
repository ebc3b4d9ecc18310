/*
 * Registers the socket types by name, which queued connections need to copy their arguments.
 */
#include "vornsockettypes.h"

#include <QList>
#include <QMetaType>
#include <QtNetwork/QAbstractSocket>
#include <QtNetwork/QSslError>

void VORNSocketTypes::registerAll()
{
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    qRegisterMetaType<QAbstractSocket::SocketState>("QAbstractSocket::SocketState");
    qRegisterMetaType<QList<QSslError>>("QList<QSslError>");
    // Same type again, for signatures spelled with the class keywords.
    qRegisterMetaType<QList<QSslError>>("class QList<class QSslError>");
}
