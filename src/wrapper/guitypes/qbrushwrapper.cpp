/*
 * Lets scripts build, read and change QBrush values. The member functions take a local copy of the
 * object's brush, answer from it when called without arguments, and otherwise change it and pass
 * it to toScriptValue(). New brushes come from fromScriptArgs(), which tries the argument types
 * one after another and leaves colours given by name or number to QColorWrapper.
 */
#include "qbrushwrapper.h"

#include <QMetaEnum>

#include "qbitmapwrapper.h"
#include "qcolorwrapper.h"
#include "qimagewrapper.h"
#include "qlocalewrapper.h"
#include "qpixmapwrapper.h"

namespace {

using W = QBrushWrapper;

// A style number, or key names of Qt::BrushStyle; an unknown name is the
// caller's error and leaves the brush as it was.
QScriptValue style(QScriptContext* context, QScriptEngine* engine)
{
    QBrush brush = W::thisValue(context);
    const QMetaEnum styles = QMetaEnum::fromType<Qt::BrushStyle>();
    if (context->argumentCount() == 0)
        return QLatin1String(styles.valueToKey(brush.style()));
    const QScriptValue argument = context->argument(0);
    if (argument.isNumber()) {
        // The number is cut to 16 bits, so 65537 counts as 1. An argument that is neither number
        // nor string passes both branches and leaves the style as it was.
        brush.setStyle(Qt::BrushStyle(argument.toUInt16()));
    } else if (argument.isString()) {
        // keysToValue() gives -1 when a key is unknown; "SolidPattern" gives 1.
        const int value = styles.keysToValue(argument.toString().toLocal8Bit().constData());
        if (value < 0)
            return QLocaleWrapper::throwArgument(context, "setStyle(style)", "style", "string or QBrush.BrushStyle");
        brush.setStyle(Qt::BrushStyle(value));
    }
    return W::toScriptValue(engine, brush);
}

// The texture as a pixmap or an image (P, of the picture wrapper PW). A
// picture object is taken as it is, so that a texture can be handed over
// from another brush or picture; other arguments go to the picture reader.
template <typename PW, typename P, P (QBrush::*Get)() const, void (QBrush::*Set)(const P&)>
QScriptValue texture(QScriptContext* context, QScriptEngine* engine)
{
    QBrush brush = W::thisValue(context);
    if (context->argumentCount() == 0)
        return PW::toScriptValueNew(engine, (brush.*Get)());
    // The picture starts out null. If no argument fills it, the setter still runs, and Qt answers
    // a null texture by setting the style to NoBrush.
    P picture;
    if (!PW::readPicture(context->argument(0), picture))
        PW::fromScriptArgs(context, picture, 0);
    (brush.*Set)(picture);
    return W::toScriptValue(engine, brush);
}

QScriptValue color(QScriptContext* context, QScriptEngine* engine)
{
    QBrush brush = W::thisValue(context);
    if (context->argumentCount() == 0)
        return QColorWrapper::toScriptValueNew(engine, brush.color());
    // The colour starts out invalid, and setColor() runs even when the arguments name no colour.
    QColor colour;
    QColorWrapper::fromScriptArgs(context, colour, 0);
    brush.setColor(colour);
    return W::toScriptValue(engine, brush);
}

QScriptValue isOpaque(QScriptContext* context, QScriptEngine*)
{
    return W::thisValue(context).isOpaque();
}

QScriptValue toString(QScriptContext* context, QScriptEngine*)
{
    // Only the colour is shown, as fractions from 0 to 1: a solid red brush reads QBrush(1,0,0,1),
    // and its style and texture do not appear.
    const QColor c = W::thisValue(context).color();
    return QStringLiteral("QBrush(%1,%2,%3,%4)").arg(c.redF()).arg(c.greenF()).arg(c.blueF()).arg(c.alphaF());
}

const VornValueMembers::Member kMembers[] = {
    {"style", VornValueMembers::Accessor, style},
    {"texture", VornValueMembers::Pair, texture<QPixmapWrapper, QPixmap, &QBrush::texture, &QBrush::setTexture>},
    {"textureImage", VornValueMembers::Pair,
     texture<QImageWrapper, QImage, &QBrush::textureImage, &QBrush::setTextureImage>},
    {"color", VornValueMembers::Pair, color},
    {"isOpaque", VornValueMembers::Method, isOpaque},
    {"toString", VornValueMembers::Hidden, toString},
    {"toVariant", VornValueMembers::Hidden, W::toVariant},
};

// The brush of a colour with the picture that may follow it; a solid one
// without.
QBrush colouredBrush(const QColor& colour, const QScriptValue& next)
{
    // The caller may pass an argument past the last one: it is undefined, the three reads are
    // meant to fail on it, and the brush comes out solid.
    QPixmap pixmap;
    QImage image;
    QBitmap bitmap;
    if (QPixmapWrapper::read(next, pixmap))
        return QBrush(colour, pixmap);
    // QBrush has no constructor for a colour with an image, hence the conversion to a pixmap.
    if (QImageWrapper::read(next, image))
        return QBrush(colour, QPixmap::fromImage(image));
    if (QBitmapWrapper::read(next, bitmap))
        return QBrush(colour, bitmap);
    return QBrush(colour, Qt::SolidPattern);
}

} // namespace

QScriptValue QBrushWrapper::newInstance(QScriptContext* context, QScriptEngine* engine)
{
    QBrush brush;
    fromScriptArgs(context, brush, 0);
    return toScriptValueNew(engine, brush);
}

void QBrushWrapper::fromScriptArgs(QScriptContext* context, QBrush& out, int index)
{
    if (context->argumentCount() <= index) {
        out = QBrush();
        return;
    }
    // Wrapped objects are tried before names and numbers. For (255, 0, 0) the first four reads
    // find no object, and fromNameOrNumbers() then makes a solid red brush. Only a QColor object
    // has the argument after it looked at for a texture; a colour name does not.
    const QScriptValue first = context->argument(index);
    QPixmap pixmap;
    QImage image;
    QColor colour;
    if (read(first, out))
        return;
    if (QPixmapWrapper::read(first, pixmap))
        out = QBrush(pixmap);
    else if (QImageWrapper::read(first, image))
        out = QBrush(image);
    else if (QColorWrapper::read(first, colour))
        out = colouredBrush(colour, context->argument(index + 1));
    else if (QColorWrapper::fromNameOrNumbers(context, colour, index))
        out = QBrush(colour, Qt::SolidPattern);
}

void QBrushWrapper::attachMembers(QScriptEngine* engine, QScriptValue& object)
{
    VornValueMembers::attach(engine, object, kMembers);
}

void QBrushWrapper::addConstructorProperties(QScriptEngine* engine, QScriptValue& ctor)
{
    // Both enums belong to the Qt namespace, so their keys come from its meta-object and not from
    // one of QBrush, which has none.
    FuncWrapper::setFlags(engine, ctor, *qt_getQtMetaObject(), "BrushStyle");
    FuncWrapper::setFlags(engine, ctor, *qt_getQtMetaObject(), "GlobalColor");
}
