/*
 * Gives scripts a list of integer points. The natives work on a copy of the receiver's polygon:
 * readers answer from it, while append and clear hand a new value to toScriptValue. Lookups by
 * position share one range check, and refresh derives the `count` property from the value.
 */
#include "qpolygonwrapper.h"

#include "qpointwrapper.h"
#include "qrectwrapper.h"

namespace {

using W = QPolygonWrapper;

// The range is tested here because QPolygon::at requires a valid index. An empty polygon fails for
// both callers that pick an end: first passes 0, which is not below size 0, and last passes -1.
QScriptValue pointOrFalse(QScriptEngine* engine, const QPolygon& polygon, int index)
{
    if (index < 0 || index >= polygon.size())
        return false;
    return QPointWrapper::toScriptValueNew(engine, polygon.at(index));
}

QScriptValue append(QScriptContext* context, QScriptEngine* engine)
{
    QPolygon polygon = W::thisValue(context);
    QPoint point;
    QPointWrapper::fromScriptArgs(context, point, 0);
    polygon.append(point);
    return W::toScriptValue(engine, polygon);
}

// This looks for an equal vertex, not for a point inside the outline: with (0, 0), (10, 0) and
// (10, 10), the point (5, 2) lies inside but gives false.
QScriptValue contains(QScriptContext* context, QScriptEngine*)
{
    QPoint point;
    QPointWrapper::fromScriptArgs(context, point, 0);
    return W::thisValue(context).contains(point);
}

QScriptValue at(QScriptContext* context, QScriptEngine* engine)
{
    // A missing argument is undefined and converts to 0, so a bare call asks for the first point.
    return pointOrFalse(engine, W::thisValue(context), context->argument(0).toInt32());
}

QScriptValue first(QScriptContext* context, QScriptEngine* engine)
{
    return pointOrFalse(engine, W::thisValue(context), 0);
}

QScriptValue last(QScriptContext* context, QScriptEngine* engine)
{
    const QPolygon polygon = W::thisValue(context);
    return pointOrFalse(engine, polygon, polygon.size() - 1);
}

QScriptValue boundingRect(QScriptContext* context, QScriptEngine* engine)
{
    return QRectWrapper::toScriptValueNew(engine, W::thisValue(context).boundingRect());
}

// The old points are not needed, so the receiver is never read.
QScriptValue clear(QScriptContext*, QScriptEngine* engine)
{
    return W::toScriptValue(engine, QPolygon());
}

QScriptValue empty(QScriptContext* context, QScriptEngine*)
{
    return W::thisValue(context).isEmpty();
}

QScriptValue toString(QScriptContext* context, QScriptEngine*)
{
    return QStringLiteral("QPolygon(%1)").arg(W::thisValue(context).size());
}

// `at` and `point` share one native, so a change to its range rule reaches both.
const VornValueMembers::Member kMembers[] = {
    {"toString", VornValueMembers::Hidden, toString},
    {"toVariant", VornValueMembers::Hidden, W::toVariant},
    {"append", VornValueMembers::Method, append},
    {"contains", VornValueMembers::Method, contains},
    {"at", VornValueMembers::Method, at},
    {"boundingRect", VornValueMembers::Method, boundingRect},
    {"point", VornValueMembers::Method, at},
    {"clear", VornValueMembers::Method, clear},
    {"empty", VornValueMembers::Method, empty},
    {"first", VornValueMembers::Method, first},
    {"last", VornValueMembers::Method, last},
};

} // namespace

// Nothing; a count n (its low eight bits) for the points (0, 0) … (n-1, n-1);
// or points, other arguments skipped.
QScriptValue QPolygonWrapper::newInstance(QScriptContext* context, QScriptEngine* engine)
{
    QPolygon polygon;
    // Only a lone number is a count: 300 keeps 44 after the mask and 256 gives an empty polygon.
    // Two numbers go to the loop below instead.
    if (context->argumentCount() == 1 && context->argument(0).isNumber()) {
        const int count = context->argument(0).toInt32() & 0xFF;
        for (int i = 0; i < count; ++i)
            polygon.append(QPoint(i, i));
        return toScriptValueNew(engine, polygon);
    }
    for (int i = 0; i < context->argumentCount(); ++i) {
        QPoint point;
        if (QPointWrapper::read(context->argument(i), point))
            polygon.append(point);
    }
    return toScriptValueNew(engine, polygon);
}

// The property is a snapshot of the size, so it has to be written again after the points change.
void QPolygonWrapper::refresh(QScriptValue& object, const QPolygon& value)
{
    object.setProperty(QStringLiteral("count"), value.size(), FuncWrapper::s_const);
}

void QPolygonWrapper::attachMembers(QScriptEngine* engine, QScriptValue& object)
{
    VornValueMembers::attach(engine, object, kMembers);
    // The first `count` comes from the value the object holds at this moment.
    QPolygon polygon;
    fromScriptValue(object, polygon);
    refresh(object, polygon);
}
