/*
 * Implements the script members that the picture types share, written once against the traits of
 * each type. A native takes the receiver's value, turns it into a QImage or QPixmap, does the work
 * there and converts the result back. Results that replace the receiver's value go through
 * toScriptValue, separate objects through toScriptValueNew. The wrapper templates at the end
 * attach these natives and read constructor arguments; a source file that instantiates them needs
 * this header for their definitions.
 */
#ifndef VORNPICTUREMEMBERS_H
#define VORNPICTUREMEMBERS_H

#include <QBuffer>
#include <QFile>
#include <QTransform>

#include "qbitmapwrapper.h"
#include "qiconwrapper.h"
#include "qimagewrapper.h"
#include "qpixmapwrapper.h"
#include "qrectwrapper.h"
#include "qsizewrapper.h"
#include "vornblobcopy.h"
#include "vornvaluenesting.h"

// The natives of the shared picture members, one set per picture type.
template <typename W, typename T>
struct VornPictureMembers
{
    using Traits = VornPictureTraits<T>;

    static QImage image(QScriptContext* context) { return Traits::image(W::thisValue(context)); }

    static QScriptValue toString(QScriptContext* context, QScriptEngine*)
    {
        return W::text(W::kName, W::thisValue(context));
    }
    // Goes through the image even when the receiver is an icon, so the new icon is built from the
    // single image its traits give.
    static QScriptValue toIcon(QScriptContext* context, QScriptEngine* engine)
    {
        return QIconWrapper::toScriptValueNew(engine, VornPictureTraits<QIcon>::fromImage(image(context)));
    }
    static QScriptValue toImage(QScriptContext* context, QScriptEngine* engine)
    {
        return QImageWrapper::toScriptValueNew(engine, image(context));
    }
    static QScriptValue toPixmap(QScriptContext* context, QScriptEngine* engine)
    {
        return QPixmapWrapper::toScriptValueNew(engine, QPixmap::fromImage(image(context)));
    }
    static QScriptValue toBitmap(QScriptContext* context, QScriptEngine* engine)
    {
        return QBitmapWrapper::toScriptValueNew(engine, QBitmap::fromImage(image(context)));
    }
    // getMask and setMask: reads without an argument; a QBitmap, QPixmap or
    // QImage becomes the mask (Qt refuses one of another size), anything
    // else gives false.
    static QScriptValue mask(QScriptContext* context, QScriptEngine* engine)
    {
        const T value = W::thisValue(context);
        if (context->argumentCount() == 0)
            return QBitmapWrapper::toScriptValueNew(engine, Traits::pixmap(value).mask());
        // The mask is read before the picture is touched, so an unsuitable argument ends the call
        // with nothing written back.
        QBitmap bitmap;
        if (!maskOf(context->argument(0), bitmap))
            return false;
        // Masks belong to QPixmap, so every type takes the detour through a pixmap and back.
        QPixmap picture = Traits::pixmap(value);
        picture.setMask(bitmap);
        return W::toScriptValue(engine, Traits::fromPixmap(picture));
    }
    // A QBitmap is tried first because it needs no conversion; the other two are reduced to one
    // bit per pixel. An icon matches none and gives false.
    static bool maskOf(const QScriptValue& argument, QBitmap& out)
    {
        QPixmap pixmap;
        QImage picture;
        if (QBitmapWrapper::read(argument, out))
            return true;
        if (QPixmapWrapper::read(argument, pixmap)) {
            out = QBitmap(pixmap);
            return true;
        }
        if (QImageWrapper::read(argument, picture)) {
            out = QBitmap::fromImage(picture, Qt::AutoColor);
            return true;
        }
        return false;
    }
    // devicePixelRatio and setDevicePixelRatio: a number sets it; the value
    // is written back either way (an icon becomes one of its pixmap).
    static QScriptValue devicePixelRatio(QScriptContext* context, QScriptEngine* engine)
    {
        T value = W::thisValue(context);
        // A plain read answers with the number and writes nothing back.
        if (context->argumentCount() == 0)
            return Traits::ratio(value);
        if (context->argument(0).isNumber())
            Traits::setRatio(value, context->argument(0).toNumber());
        else
            value = Traits::fromPixmap(Traits::pixmap(value));
        return W::toScriptValue(engine, value);
    }
    static QScriptValue isNull(QScriptContext* context, QScriptEngine*) { return W::thisValue(context).isNull(); }
    static QScriptValue size(QScriptContext* context, QScriptEngine* engine)
    {
        return QSizeWrapper::toScriptValueNew(engine, Traits::size(W::thisValue(context)));
    }
    // The corner is fixed at the origin, so a 40 by 30 picture gives (0, 0, 40, 30).
    static QScriptValue rect(QScriptContext* context, QScriptEngine* engine)
    {
        return QRectWrapper::toScriptValueNew(engine, QRect(QPoint(0, 0), Traits::size(W::thisValue(context))));
    }
    // A QSize, a width and a height, or a size variant; then the aspect
    // ratio and transformation modes, 0 unless given as numbers.
    static QScriptValue scaled(QScriptContext* context, QScriptEngine* engine)
    {
        QSize target;
        // The index of the aspect argument: 1 after a single size, 2 after a width and a height,
        // with the transformation mode right behind it.
        int modes = 1;
        const QVariant variant = VornValueNesting::shallowVariant(context->argument(0));
        // The body is empty because the condition has already filled the target.
        if (QSizeWrapper::read(context->argument(0), target)) {
        } else if (context->argument(0).isNumber() && context->argument(1).isNumber()) {
            target = QSize(context->argument(0).toInt32(), context->argument(1).toInt32());
            modes = 2;
        } else if (variant.type() == QVariant::Size) {
            target = variant.toSize();
        } else {
            return false;
        }
        const auto aspect = Qt::AspectRatioMode(modeOf(context->argument(modes)));
        const auto transform = Qt::TransformationMode(modeOf(context->argument(modes + 1)));
        // The result is a new object and the receiver keeps its size. For a 100 by 50 picture,
        // scaled(40, 40, 1) keeps the aspect ratio and gives 40 by 20.
        return W::toScriptValueNew(engine, Traits::fromImage(image(context).scaled(target, aspect, transform)));
    }
    static int modeOf(const QScriptValue& argument) { return argument.isNumber() ? argument.toUInt16() : 0; }
    // The format and mode (flags) of save and load: a text is the format, a
    // number the mode, each argument replacing what one before it gave.
    struct FileArguments
    {
        // formatName returns a pointer into this array, so the object must outlive the call that
        // uses it and take no further argument meanwhile.
        QByteArray format;
        int mode = 0;

        // A missing argument is undefined, matches neither test and leaves both fields alone.
        void take(const QScriptValue& argument)
        {
            if (argument.isString())
                format = argument.toString().toLatin1();
            else if (argument.isNumber())
                mode = argument.toInt32();
        }
        // Null lets Qt choose by the file name's suffix.
        const char* formatName() const { return format.isEmpty() ? nullptr : format.constData(); }
    };
    // Mode 2 (MonoOnly) writes a one-bit copy and answers true or false;
    // the receiver keeps its colours.
    static QScriptValue save(QScriptContext* context, QScriptEngine* engine)
    {
        // The third argument is only ever the quality, while the second and fourth may each be
        // format or mode. ("a", "PNG", 80, 2) and ("a", 2, 80, "PNG") therefore mean the same.
        FileArguments file;
        file.take(context->argument(1));
        // Without a number, -1 asks Qt for the default quality of the format.
        const int quality = context->argument(2).isNumber() ? context->argument(2).toInt32() : -1;
        file.take(context->argument(3));
        const QString name = context->argument(0).isString() ? context->argument(0).toString() : QString();
        if (file.mode == Qt::MonoOnly)
            return image(context).convertToFormat(QImage::Format_Mono, Qt::MonoOnly).save(name, file.formatName(),
                                                                                         quality);
        // An empty name, which also stands for an argument that is no text, fails before the
        // picture is converted.
        if (name.isEmpty() || !image(context).save(name, file.formatName(), quality))
            return false;
        return W::toScriptValue(engine, W::thisValue(context));
    }
    // Flags 2 (MonoOnly) leave a one-bit picture.
    static QScriptValue load(QScriptContext* context, QScriptEngine* engine)
    {
        FileArguments file;
        file.take(context->argument(1));
        file.take(context->argument(2));
        // The file is loaded into a local image, so a failed load leaves the receiver's value
        // alone.
        QImage picture;
        if (!context->argument(0).isString() || !picture.load(context->argument(0).toString(), file.formatName()))
            return false;
        if (file.mode != Qt::MonoOnly)
            return W::toScriptValue(engine, Traits::fromImage(picture));
        // MonoOnly is passed to the traits as well, so that the conversion to the picture type is
        // asked to stay monochrome too.
        const QImage mono = picture.convertToFormat(QImage::Format_MonoLSB, Qt::MonoOnly);
        return W::toScriptValue(engine, Traits::fromImage(mono, Qt::MonoOnly));
    }
    static QScriptValue loadFromData(QScriptContext* context, QScriptEngine* engine)
    {
        // The copier gets a pointer to this array, so the array is declared first and outlives it.
        QByteArray bytes;
        VornBlobCopy copy(&bytes);
        if (copy.copyFrom(context->argument(0)) <= 0)
            return false;
        const QString format = context->argument(1).isString() ? context->argument(1).toString() : QString();
        QImage picture;
        // A null format lets Qt detect it from the data. The text from qPrintable lives until the
        // call ends, which is long enough.
        if (!picture.loadFromData(bytes, format.isEmpty() ? nullptr : qPrintable(format)))
            return false;
        return W::toScriptValue(engine, Traits::fromImage(picture));
    }
    static QScriptValue rotate(QScriptContext* context, QScriptEngine* engine)
    {
        // Anything but a number, even the text "90", turns the picture by 180 degrees.
        const qreal degrees = context->argument(0).isNumber() ? context->argument(0).toNumber() : 180;
        // The image grows to hold the turned corners: 40 by 30 becomes 30 by 40 at 90 degrees, and
        // slanted angles need more room. Unlike scaled, the result goes to toScriptValue.
        const QImage rotated = image(context).transformed(QTransform().rotate(degrees), Qt::FastTransformation);
        return W::toScriptValue(engine, Traits::fromImage(rotated));
    }
    static QScriptValue toByteArray(QScriptContext* context, QScriptEngine* engine)
    {
        const QString format = context->argument(0).isString() ? context->argument(0).toString() : QStringLiteral("PNG");
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // A failed save may have written some bytes already, so they are dropped and the script
        // gets an empty array.
        if (!image(context).save(&buffer, qPrintable(format)))
            bytes.clear();
        return engine->toScriptValue(bytes);
    }
    static QScriptValue clear(QScriptContext*, QScriptEngine* engine) { return W::toScriptValue(engine, T()); }

    // save and load are named through W, so a picture type that declares its own replaces the
    // shared one; the other natives are bound directly. getMask and setMask are one native that
    // tells them apart by the argument count.
    static constexpr VornValueMembers::Member kMembers[] = {
        {"toString", VornValueMembers::Hidden, toString},
        {"toVariant", VornValueMembers::Hidden, W::toVariant},
        {"toIcon", VornValueMembers::Method, toIcon},
        {"toImage", VornValueMembers::Method, toImage},
        {"toPixmap", VornValueMembers::Method, toPixmap},
        {"toBitmap", VornValueMembers::Method, toBitmap},
        {"getMask", VornValueMembers::Method, mask},
        {"setMask", VornValueMembers::Method, mask},
        {"devicePixelRatio", VornValueMembers::Accessor, devicePixelRatio},
        {"scaled", VornValueMembers::Method, scaled},
        {"isNull", VornValueMembers::Method, isNull},
        {"size", VornValueMembers::Method, size},
        {"rect", VornValueMembers::Method, rect},
        {"save", VornValueMembers::Method, W::save},
        {"load", VornValueMembers::Method, W::load},
        {"loadFromData", VornValueMembers::Method, loadFromData},
        {"rotate", VornValueMembers::Method, rotate},
        {"toByteArray", VornValueMembers::Method, toByteArray},
        {"clear", VornValueMembers::Method, clear},
    };
    // After the members of the type alone.
    static constexpr VornValueMembers::Member kLastMembers[] = {
        {"remove", VornValueMembers::Method, FuncWrapper::remove},
    };
};

template <typename W, typename T>
void VornPictureWrapper<W, T>::attachMembers(QScriptEngine* engine, QScriptValue& object)
{
    // The properties that depend on the value are refreshed first, then the shared members, the
    // type's own and the closing ones are attached in that order.
    T value;
    W::fromScriptValue(object, value);
    W::refresh(object, value);
    VornValueMembers::attach(engine, object, VornPictureMembers<W, T>::kMembers);
    W::attachOwnMembers(engine, object);
    VornValueMembers::attach(engine, object, VornPictureMembers<W, T>::kLastMembers);
}

// The table reaches this through W::save when the type has no save of its own.
template <typename W, typename T>
QScriptValue VornPictureWrapper<W, T>::save(QScriptContext* context, QScriptEngine* engine)
{
    return VornPictureMembers<W, T>::save(context, engine);
}

template <typename W, typename T>
QScriptValue VornPictureWrapper<W, T>::load(QScriptContext* context, QScriptEngine* engine)
{
    return VornPictureMembers<W, T>::load(context, engine);
}

template <typename W, typename T>
bool VornPictureWrapper<W, T>::readPicture(const QScriptValue& value, T& out)
{
    // A value of the wrapper's own type is taken without conversion; the others meet in a QImage,
    // from which the traits build the result.
    if (Base::read(value, out))
        return true;
    QImage image;
    QIcon icon;
    QPixmap pixmap;
    QBitmap bitmap;
    if (QIconWrapper::read(value, icon))
        image = VornPictureTraits<QIcon>::image(icon);
    else if (QPixmapWrapper::read(value, pixmap))
        image = pixmap.toImage();
    else if (QBitmapWrapper::read(value, bitmap))
        image = bitmap.toImage();
    else if (!QImageWrapper::read(value, image))
        return false;
    out = Traits::fromImage(image);
    return true;
}

template <typename W, typename T>
T VornPictureWrapper<W, T>::fromConstructorArgs(QScriptContext* context)
{
    const QScriptValue first = context->argument(0);
    T value;
    // readPicture both tests and converts the first argument. Without arguments the result is the
    // null picture.
    if (context->argumentCount() == 0 || readPicture(first, value))
        return value;
    QImage image;
    if (first.isString()) {
        const QString format = context->argument(1).isString() ? context->argument(1).toString() : QString();
        // The result of the load is not tested: an image that failed to load is null, and so the
        // traits get a null image.
        image.load(first.toString(), format.isEmpty() ? nullptr : qPrintable(format));
        return Traits::fromImage(image);
    }
    if (first.isNumber() && context->argument(1).isNumber()) {
        image = QImage(first.toInt32(), context->argument(1).toInt32(), QImage::Format_ARGB32);
        // A new QImage has undefined pixels, so it is cleared to transparent. A width or height of
        // zero or less gives a null image, on which fill does nothing.
        image.fill(Qt::transparent);
        return Traits::fromImage(image);
    }
    return value;
}

#endif
