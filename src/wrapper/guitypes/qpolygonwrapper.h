#ifndef QPOLYGONWRAPPER_H
#define QPOLYGONWRAPPER_H

#include <QPolygon>

#include "vornvaluewrapper.h"

// The script type `QPolygon`: integer points, empty by default. Its
// instances carry the read-only `count`, refreshed when they change. Points
// asked for out of range, and the first or last of an empty polygon, are
// false.
class QPolygonWrapper : public VornValueWrapper<QPolygonWrapper, QPolygon>
{
public:
    static constexpr const char* kName = "QPolygon";
    static constexpr int kLength = 1;

    static QScriptValue newInstance(QScriptContext* context, QScriptEngine* engine);
    static void attachMembers(QScriptEngine* engine, QScriptValue& object);
    // The point count.
    static void refresh(QScriptValue& object, const QPolygon& value);
};

#endif
