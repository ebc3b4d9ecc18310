/*
 * Lets scripts build, read and change a size. Its accessors share the intField template, and
 * fromScriptArgs reads a size from a script's arguments for the constructor and for other
 * wrappers, such as the size accessor of QRect.
 */
#include "qsizewrapper.h"

namespace {

QScriptValue toString(QScriptContext* context, QScriptEngine*)
{
    const QSize s = QSizeWrapper::thisValue(context);
    return QStringLiteral("QSize(%1,%2)").arg(s.width()).arg(s.height());
}

// The accessors write 16-bit values, the constructor full integers.
using W = QSizeWrapper;
const VornValueMembers::Member kMembers[] = {
    {"width", VornValueMembers::Accessor, W::intField<&QSize::width, &QSize::setWidth, W::toUInt16>},
    {"height", VornValueMembers::Accessor, W::intField<&QSize::height, &QSize::setHeight, W::toUInt16>},
    {"toString", VornValueMembers::Hidden, toString},
    {"toVariant", VornValueMembers::Hidden, W::toVariant},
};

} // namespace

QScriptValue QSizeWrapper::newInstance(QScriptContext* context, QScriptEngine* engine)
{
    QSize size;
    fromScriptArgs(context, size, 0);
    return toScriptValueNew(engine, size);
}

void QSizeWrapper::fromScriptArgs(QScriptContext* context, QSize& out, int index)
{
    if (index >= context->argumentCount()) {
        out = QSize();
        return;
    }
    const QScriptValue first = context->argument(index);
    if (read(first, out))
        return;
    // Both have to be numbers, with no conversion from text as QPoint does it; otherwise the map
    // of the first argument is tried.
    if (index + 1 < context->argumentCount() && first.isNumber() && context->argument(index + 1).isNumber()) {
        out = QSize(first.toInt32(), context->argument(index + 1).toInt32());
        return;
    }
    const QVariantMap map = first.data().toVariant().toMap();
    // Each key is looked up by itself, so a missing one keeps the side `out` had: a map with just
    // a width of 5 makes a new QSize (5, -1).
    if (map.contains(QStringLiteral("width")))
        out.setWidth(map.value(QStringLiteral("width")).toInt());
    if (map.contains(QStringLiteral("height")))
        out.setHeight(map.value(QStringLiteral("height")).toInt());
}

void QSizeWrapper::attachMembers(QScriptEngine* engine, QScriptValue& object)
{
    VornValueMembers::attach(engine, object, kMembers);
}
