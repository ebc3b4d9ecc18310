/*
 * Gives scripts a QBrush value with its colour and style. Natives fetch the brush from the
 * script's this as a local value; color and style return the current setting without arguments,
 * and otherwise change the local brush and pass it to toScriptValue(). kMembers ties script names
 * to natives and is attached to each object, while the constructor gets the Qt enums.
 */
#include "qbrushwrapper.h"

#include <QMetaEnum>

#include "qcolorwrapper.h"
#include "qlocalewrapper.h"

namespace {

using W = QBrushWrapper;

QScriptValue color(QScriptContext* context, QScriptEngine* engine)
{
    QBrush brush = W::thisValue(context);
    if (context->argumentCount() == 0)
        return QColorWrapper::toScriptValueNew(engine, brush.color());
    QColor colour;
    QColorWrapper::fromScriptArgs(context, colour, 0);
    brush.setColor(colour);
    return W::toScriptValue(engine, brush);
}

// A style number, or key names of Qt::BrushStyle; an unknown name is the
// caller's error and leaves the brush as it was.
QScriptValue style(QScriptContext* context, QScriptEngine* engine)
{
    QBrush brush = W::thisValue(context);
    const QMetaEnum styles = QMetaEnum::fromType<Qt::BrushStyle>();
    // Reading gives the key name, such as SolidPattern, while setting takes the number or the
    // name.
    if (context->argumentCount() == 0)
        return QLatin1String(styles.valueToKey(brush.style()));
    const QScriptValue argument = context->argument(0);
    if (argument.isNumber()) {
        brush.setStyle(Qt::BrushStyle(argument.toUInt16()));
    } else if (argument.isString()) {
        // keysToValue() gives -1 for an unknown name. An argument that is neither number nor text
        // passes both branches, and the style stays.
        const int value = styles.keysToValue(argument.toString().toLocal8Bit().constData());
        if (value < 0)
            return QLocaleWrapper::throwArgument(context, "setStyle(style)", "style", "string or QBrush.BrushStyle");
        brush.setStyle(Qt::BrushStyle(value));
    }
    return W::toScriptValue(engine, brush);
}

QScriptValue isOpaque(QScriptContext* context, QScriptEngine*)
{
    return W::thisValue(context).isOpaque();
}

QScriptValue toString(QScriptContext* context, QScriptEngine*)
{
    const QColor c = W::thisValue(context).color();
    // Components are fractions from 0 to 1, so opaque red prints as QBrush(1,0,0,1). The style is
    // not shown.
    return QStringLiteral("QBrush(%1,%2,%3,%4)").arg(c.redF()).arg(c.greenF()).arg(c.blueF()).arg(c.alphaF());
}

const VornValueMembers::Member kMembers[] = {
    {"color", VornValueMembers::Accessor, color},
    {"style", VornValueMembers::Accessor, style},
    {"isOpaque", VornValueMembers::Method, isOpaque},
    {"toString", VornValueMembers::Hidden, toString},
    {"toVariant", VornValueMembers::Hidden, W::toVariant},
};

} // namespace

// A QBrush; a colour (as QColor takes it) with an optional style after it;
// or a style number alone.
QScriptValue QBrushWrapper::newInstance(QScriptContext* context, QScriptEngine* engine)
{
    QBrush brush;
    if (context->argumentCount() > 0 && !read(context->argument(0), brush)) {
        // The count decides what a number means: alone it is a style, so 1 gives a solid black
        // brush, but followed by others it goes to the colour reader.
        if (context->argumentCount() == 1 && context->argument(0).isNumber()) {
            brush = QBrush(Qt::BrushStyle(context->argument(0).toInt32()));
        } else {
            QColor colour;
            QColorWrapper::fromScriptArgs(context, colour, 0);
            // An unreadable colour keeps the default brush, which paints nothing.
            if (colour.isValid())
                brush = QBrush(colour);
        }
    }
    return toScriptValueNew(engine, brush);
}

void QBrushWrapper::attachMembers(QScriptEngine* engine, QScriptValue& object)
{
    VornValueMembers::attach(engine, object, kMembers);
}

void QBrushWrapper::addConstructorProperties(QScriptEngine* engine, QScriptValue& ctor)
{
    FuncWrapper::setFlags(engine, ctor, *qt_getQtMetaObject(), "BrushStyle");
    FuncWrapper::setFlags(engine, ctor, *qt_getQtMetaObject(), "GlobalColor");
}
