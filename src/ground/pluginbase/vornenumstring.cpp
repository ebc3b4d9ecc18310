/*
 * Finds the key through Qt's meta-object; a null argument or unknown value falls through, so 7 for
 * "Mode" may give "UnknownMode (7)".
 */
#include "vornenumstring.h"

#include <QMetaEnum>

QString getEnumString(const QMetaObject* meta, int value, const char* enumName)
{
    if (meta && enumName) {
        const int index = meta->indexOfEnumerator(enumName);
        if (index >= 0) {
            if (const char* key = meta->enumerator(index).valueToKey(value))
                return QString::fromLatin1(key);
        }
    }
    return QStringLiteral("Unknown%1 (%2)").arg(QLatin1String(enumName ? enumName : "")).arg(value);
}
