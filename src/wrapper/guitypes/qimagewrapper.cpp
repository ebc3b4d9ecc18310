/*
 * Makes images from script arguments: a picture file, an empty image of a given size, or encoded
 * bytes. fromScriptArgs tells the forms apart by how many arguments follow index and by the kind
 * of variant each holds, and loads the plain path last.
 */
#include "qimagewrapper.h"

#include <QFile>

#include "jsenums.h"
#include "vornpicturemembers.h"
#include "vornvaluenesting.h"

QScriptValue QImageWrapper::newInstance(QScriptContext* context, QScriptEngine* engine)
{
    return toScriptValueNew(engine, fromConstructorArgs(context));
}

namespace {

// Qt leaves numbers that name no format undefined; they make a null image.
QImage imageOfFormat(const QSize& size, int format)
{
    // Both ends are excluded: Format_Invalid names no format, and NImageFormats is the count, one
    // past the last.
    if (format <= QImage::Format_Invalid || format >= QImage::NImageFormats)
        return QImage();
    return QImage(size, QImage::Format(format));
}

} // namespace

void QImageWrapper::fromScriptArgs(QScriptContext* context, QImage& out, int index)
{
    const int count = context->argumentCount();
    if (count <= index)
        return;
    const QScriptValue first = context->argument(index);
    const QVariant variant = VornValueNesting::shallowVariant(first);
    // The path stays empty for anything but the name of an existing file, so one emptiness test
    // covers both conditions.
    const QString path = first.isString() && QFile::exists(first.toString()) ? first.toString() : QString();
    if (count > index + 1) {
        const QScriptValue second = context->argument(index + 1);
        const QVariant format = VornValueNesting::shallowVariant(second);
        if (format.type() == QVariant::String && !path.isEmpty()) {
            // If loading in the named format fails, control drops to the last step, which loads
            // the file again and lets Qt detect the format.
            if (out.load(path, format.toString().toLatin1().constData()))
                return;
        } else if (variant.type() == QVariant::Size && second.isNumber()) {
            out = imageOfFormat(variant.toSize(), second.toInt32());
            return;
        }
    } else if (variant.type() == QVariant::Size) {
        // A size alone gives 24 bits per pixel and no alpha channel.
        out = QImage(variant.toSize(), QImage::Format_RGB888);
        return;
    } else if (variant.type() == QVariant::ByteArray && out.loadFromData(variant.toByteArray())) {
        return;
    }
    if (!path.isEmpty())
        out.load(path);
}

void QImageWrapper::addConstructorProperties(QScriptEngine* engine, QScriptValue& ctor)
{
    FuncWrapper::setFlags(engine, ctor, JSEnums::staticMetaObject, "Format");
}

// The shared members are defined beside their natives.
template class VornPictureWrapper<QImageWrapper, QImage>;
