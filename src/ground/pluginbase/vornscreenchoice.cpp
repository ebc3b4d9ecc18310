#include "vornscreenchoice.h"

#include <QScriptValue>
#include <QVariant>

VornScreenChoice::VornScreenChoice(const QScriptValue& value)
{
    // A QPoint of the host's value types is a plain object holding the point.
    const QVariant held = value.data().toVariant();
    if (value.isQObject()) {
        m_kind = Kind::Object;
        m_object = value.toQObject();
    } else if (held.userType() == QMetaType::QPoint) {
        m_kind = Kind::Point;
        m_point = held.toPoint();
    } else if (value.isNumber()) {
        m_kind = Kind::Number;
        m_number = value.toInt32();
    }
}
