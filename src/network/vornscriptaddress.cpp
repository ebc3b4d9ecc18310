#include "vornscriptaddress.h"

#include <QMetaType>
#include <QScriptValue>
#include <QVariant>

// The host's QHostAddress is a plain object whose data holds the address,
// its type registered by name once a post installs the value types.
QHostAddress VornScriptAddress::of(const QScriptValue& value)
{
    if (value.isObject()) {
        const int type = QMetaType::type("QHostAddress");
        const QVariant held = value.data().toVariant();
        if (type != QMetaType::UnknownType && held.userType() == type)
            return *static_cast<const QHostAddress*>(held.constData());
    }
    return QHostAddress(value.toString());
}
