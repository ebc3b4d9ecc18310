/*
 * Lets scripts build, read and change an integer point. The x and y accessors share the intField
 * template, while the other members work on a point taken from the this-object. The constructor
 * and other readers of arguments go through fromScriptArgs.
 */
#include "qpointwrapper.h"

namespace {

// Gives the plain number, so a script that changes the result does not move the point.
QScriptValue rx(QScriptContext* context, QScriptEngine*)
{
    return QPointWrapper::thisValue(context).x();
}

QScriptValue ry(QScriptContext* context, QScriptEngine*)
{
    return QPointWrapper::thisValue(context).y();
}

QScriptValue isNull(QScriptContext* context, QScriptEngine*)
{
    return QPointWrapper::thisValue(context).isNull();
}

QScriptValue toString(QScriptContext* context, QScriptEngine*)
{
    const QPoint p = QPointWrapper::thisValue(context);
    return QStringLiteral("QPoint(%1,%2)").arg(p.x()).arg(p.y());
}

using W = QPointWrapper;
const VornValueMembers::Member kMembers[] = {
    {"x", VornValueMembers::Accessor, W::intField<&QPoint::x, &QPoint::setX, W::toInt32>},
    {"y", VornValueMembers::Accessor, W::intField<&QPoint::y, &QPoint::setY, W::toInt32>},
    {"rx", VornValueMembers::Method, rx},
    {"ry", VornValueMembers::Method, ry},
    {"isNull", VornValueMembers::Method, isNull},
    {"toString", VornValueMembers::Hidden, toString},
    {"toVariant", VornValueMembers::Hidden, W::toVariant},
};

} // namespace

QScriptValue QPointWrapper::newInstance(QScriptContext* context, QScriptEngine* engine)
{
    QPoint point;
    fromScriptArgs(context, point, 0);
    return toScriptValueNew(engine, point);
}

void QPointWrapper::fromScriptArgs(QScriptContext* context, QPoint& out, int index)
{
    if (index >= context->argumentCount())
        return;
    if (read(context->argument(index), out))
        return;
    // Both values are converted without a type check: ("3", 4.9) gives (3, 4), and undefined
    // counts as 0. A single argument that is no point sets nothing here.
    if (index + 1 < context->argumentCount())
        out = QPoint(context->argument(index).toInt32(), context->argument(index + 1).toInt32());
}

void QPointWrapper::attachMembers(QScriptEngine* engine, QScriptValue& object)
{
    VornValueMembers::attach(engine, object, kMembers);
}
