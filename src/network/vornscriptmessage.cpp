/*
 * Unwraps a script class object only when its data is a variant of type QByteArray; other values
 * go through toVariant.
 */
#include "vornscriptmessage.h"

QVariant VornScriptMessage::variant(const QScriptValue& value)
{
    if (value.isObject() && value.scriptClass()) {
        const QScriptValue data = value.data();
        if (data.isVariant() && data.toVariant().userType() == QMetaType::QByteArray)
            return data.toVariant();
    }
    return value.toVariant();
}
