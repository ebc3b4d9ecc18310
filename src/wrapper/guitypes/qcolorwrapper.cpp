/*
 * Lets scripts build, read and change QColor values. Member functions work on a local copy of the
 * object's colour, and the setters pass the changed copy to toScriptValue(). Components are
 * fractions from 0 to 1 in the members and in the text, but whole numbers from 0 to 255 in
 * constructor arguments. Those arguments go through fromScriptArgs(), which tries a colour object
 * first and then fromNameOrNumbers().
 */
#include "qcolorwrapper.h"

namespace {

using W = QColorWrapper;

// One body serves alpha, red, green and blue, with the QColor getter and setter fixed at compile
// time. An argument that is not a number leaves the colour as it was.
template <qreal (QColor::*Get)() const, void (QColor::*Set)(qreal)>
QScriptValue fraction(QScriptContext* context, QScriptEngine* engine)
{
    QColor colour = W::thisValue(context);
    if (context->argumentCount() == 0)
        return (colour.*Get)();
    if (context->argument(0).isNumber())
        (colour.*Set)(context->argument(0).toNumber());
    return W::toScriptValue(engine, colour);
}

QScriptValue name(QScriptContext* context, QScriptEngine* engine)
{
    QColor colour = W::thisValue(context);
    // The name has the form #rrggbb, so alpha is not part of it.
    if (context->argumentCount() == 0)
        return colour.name();
    // Qt's full parser runs here, so "#ff0000" works although the constructor takes listed names
    // only. An unknown name makes the colour invalid.
    if (context->argument(0).isString())
        colour.setNamedColor(context->argument(0).toString());
    return W::toScriptValue(engine, colour);
}

// The CMYK parts have no setter; Qt works them out from the colour when it is held as RGB.
template <qreal (QColor::*Get)() const>
QScriptValue component(QScriptContext* context, QScriptEngine*)
{
    return (W::thisValue(context).*Get)();
}

QScriptValue toString(QScriptContext* context, QScriptEngine*)
{
    return W::text(W::thisValue(context));
}

QScriptValue colorNames(QScriptContext*, QScriptEngine* engine)
{
    const QStringList names = QColor::colorNames();
    QScriptValue array = engine->newArray(uint(names.size()));
    for (int i = 0; i < names.size(); ++i)
        array.setProperty(quint32(i), names.at(i));
    return array;
}

const VornValueMembers::Member kMembers[] = {
    {"name", VornValueMembers::Accessor, name},
    {"alpha", VornValueMembers::Accessor, fraction<&QColor::alphaF, &QColor::setAlphaF>},
    {"red", VornValueMembers::Accessor, fraction<&QColor::redF, &QColor::setRedF>},
    {"green", VornValueMembers::Accessor, fraction<&QColor::greenF, &QColor::setGreenF>},
    {"blue", VornValueMembers::Accessor, fraction<&QColor::blueF, &QColor::setBlueF>},
    {"cyan", VornValueMembers::Method, component<&QColor::cyanF>},
    {"magenta", VornValueMembers::Method, component<&QColor::magentaF>},
    {"yellow", VornValueMembers::Method, component<&QColor::yellowF>},
    {"black", VornValueMembers::Method, component<&QColor::blackF>},
    {"toString", VornValueMembers::Hidden, toString},
    {"toVariant", VornValueMembers::Hidden, W::toVariant},
};

bool allNumbers(QScriptContext* context, int from, int count)
{
    for (int i = from; i < from + count; ++i) {
        if (!context->argument(i).isNumber())
            return false;
    }
    return true;
}

} // namespace

QString QColorWrapper::text(const QColor& colour)
{
    // Opaque red reads QColor(1,0,0,1). An invalid colour reads QColor(0,0,0,1), the same as
    // black.
    return QStringLiteral("QColor(%1,%2,%3,%4)")
        .arg(colour.redF())
        .arg(colour.greenF())
        .arg(colour.blueF())
        .arg(colour.alphaF());
}

QScriptValue QColorWrapper::newInstance(QScriptContext* context, QScriptEngine* engine)
{
    QColor colour;
    fromScriptArgs(context, colour, 0);
    return toScriptValueNew(engine, colour);
}

// Arguments that fit no form leave the result of fromNameOrNumbers() unused; only a missing
// argument resets the colour here.
void QColorWrapper::fromScriptArgs(QScriptContext* context, QColor& out, int index)
{
    if (context->argumentCount() <= index)
        out = QColor();
    else if (!read(context->argument(index), out))
        fromNameOrNumbers(context, out, index);
}

bool QColorWrapper::fromNameOrNumbers(QScriptContext* context, QColor& out, int index)
{
    const int count = context->argumentCount();
    const QScriptValue first = context->argument(index);
    // The comparison is case-sensitive and Qt lists its names in lower case, so "red" matches and
    // "Red" does not.
    if (first.isString() && QColor::colorNames().contains(first.toString())) {
        // Four numbers are tried before three, otherwise the alpha would be dropped. With (255, 0,
        // 0, "x") the fourth is no number, so the first three are used.
        out.setNamedColor(first.toString());
    } else if (count > index + 3 && allNumbers(context, index, 4)) {
        out = QColor(first.toInt32(), context->argument(index + 1).toInt32(), context->argument(index + 2).toInt32(),
                     context->argument(index + 3).toInt32());
    } else if (count > index + 2 && allNumbers(context, index, 3)) {
        // Read as unsigned, a negative number becomes a huge one: -1 turns into 4294967295, so the
        // single test against 255 catches both ends of the range.
        const uint r = first.toUInt32();
        const uint g = context->argument(index + 1).toUInt32();
        const uint b = context->argument(index + 2).toUInt32();
        out = r > 255 || g > 255 || b > 255 ? QColor() : QColor(int(r), int(g), int(b));
    } else {
        // The caller's colour is untouched here, and QBrushWrapper relies on the false to keep its
        // brush.
        return false;
    }
    return true;
}

void QColorWrapper::attachMembers(QScriptEngine* engine, QScriptValue& object)
{
    VornValueMembers::attach(engine, object, kMembers);
}

void QColorWrapper::addConstructorProperties(QScriptEngine* engine, QScriptValue& ctor)
{
    // The list belongs to the constructor, not to single colours.
    FuncWrapper::createFunc(engine, ctor, "colorNames", colorNames, 0);
}
