/*
 * Builds pixmaps from script arguments in two ways. The constructor goes through the shared
 * fromConstructorArgs, which converts other picture types, while fromScriptArgs reads at an offset
 * and has no branch for a picture object.
 */
#include "qpixmapwrapper.h"

#include "jsenums.h"
#include "vornpicturemembers.h"
#include "vornvaluenesting.h"

QScriptValue QPixmapWrapper::newInstance(QScriptContext* context, QScriptEngine* engine)
{
    return toScriptValueNew(engine, fromConstructorArgs(context));
}

void QPixmapWrapper::fromScriptArgs(QScriptContext* context, QPixmap& out, int index)
{
    const int count = context->argumentCount();
    if (count <= index)
        return;
    const QScriptValue first = context->argument(index);
    const QScriptValue second = context->argument(index + 1);
    const QVariant variant = VornValueNesting::shallowVariant(first);
    // With index 1, the arguments (x, 30, 20) count 3 > 2 and give a pixmap 30 wide and 20 high; a
    // lone number matches no branch.
    if (first.isString())
        out.load(first.toString(), nullptr, Qt::AutoColor);
    else if (variant.type() == QVariant::Size)
        out = QPixmap(variant.toSize());
    else if (count > index + 1 && first.isNumber() && second.isNumber())
        out = QPixmap(first.toInt32(), second.toInt32());
}

void QPixmapWrapper::addConstructorProperties(QScriptEngine* engine, QScriptValue& ctor)
{
    FuncWrapper::setFlags(engine, ctor, JSEnums::staticMetaObject, "ImageConversionFlag");
}

// The shared members are defined beside their natives.
template class VornPictureWrapper<QPixmapWrapper, QPixmap>;
