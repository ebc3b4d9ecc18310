/*
 * Registers the socket classes' argument types with Qt's meta-type system by name, which a queued
 * connection needs to copy its arguments.
 */
#include "vornsockettypes.h"

#include <QList>
#include <QMetaType>
#include <QtNetwork/QAbstractSocket>
#include <QtNetwork/QLocalSocket>
#include <QtNetwork/QSslError>

namespace {

bool registerTypes()
{
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    qRegisterMetaType<QAbstractSocket::SocketState>("QAbstractSocket::SocketState");
    qRegisterMetaType<QLocalSocket::LocalSocketError>("QLocalSocket::LocalSocketError");
    qRegisterMetaType<QList<QSslError>>("QList<QSslError>");
    // Same type, second spelling: lookups go by the text of the name.
    qRegisterMetaType<QList<QSslError>>("class QList<class QSslError>");
    qRegisterMetaType<qintptr>("qintptr");
    qRegisterMetaType<quintptr>("quintptr");
    // Client threads report from their own thread through queued signals.
    qRegisterMetaType<const char*>("const char*");
    return true;
}

} // namespace

void VornSocketTypes::registerAll()
{
    // Initialised once even when several threads arrive together: the others wait here until it is
    // done.
    static const bool registered = registerTypes();
    Q_UNUSED(registered);
}
