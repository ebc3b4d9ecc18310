#ifndef VORNPICTUREWRAPPER_H
#define VORNPICTUREWRAPPER_H

#include <type_traits>

#include "vornpicturetraits.h"
#include "vornvaluewrapper.h"

// The members the four picture types of scripts share (QIcon, QImage,
// QPixmap, QBitmap): their size, the conversions into each other, scaling,
// rotating, reading from files and bytes, writing to files and bytes. W is
// the wrapper class, T its picture type.
template <typename W, typename T>
class VornPictureWrapper : public VornValueWrapper<W, T>
{
public:
    using Base = VornValueWrapper<W, T>;
    using Traits = VornPictureTraits<T>;

    static void attachMembers(QScriptEngine* engine, QScriptValue& object);
    // The members of one type alone, after the shared ones.
    static void attachOwnMembers(QScriptEngine*, QScriptValue&) {}
    // Writing and reading files, which a type may answer in its own way.
    static QScriptValue save(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue load(QScriptContext* context, QScriptEngine* engine);

    static QString text(const char* name, const T& value)
    {
        const QSize s = Traits::size(value);
        return QStringLiteral("%1(%2, %3)").arg(QLatin1String(name)).arg(s.width()).arg(s.height());
    }

    // A picture from the constructor's arguments: an instance of any of the
    // four types, a file name (with an optional format), or a width and a
    // height (an image of ARGB32, transparent).
    static T fromConstructorArgs(QScriptContext* context);
    // An instance of any of the four types as a T; false for anything else.
    static bool readPicture(const QScriptValue& value, T& out);

    // The size properties, and an icon's theme name.
    static void refresh(QScriptValue& object, const T& value)
    {
        const QSize s = Traits::size(value);
        object.setProperty(QStringLiteral("width"), s.width(), FuncWrapper::s_const);
        object.setProperty(QStringLiteral("height"), s.height(), FuncWrapper::s_const);
        object.setProperty(QStringLiteral("cacheKey"), double(Traits::cacheKey(value)), FuncWrapper::s_const);
        if constexpr (std::is_same<T, QIcon>::value)
            object.setProperty(QStringLiteral("name"), value.name(), FuncWrapper::s_const);
    }
};

#endif
