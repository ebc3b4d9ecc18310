/*
 * Wraps QFont for scripts. The accessors here copy the wrapped font, answer from the copy when
 * called without arguments, and otherwise change it and hand it to toScriptValue. The on/off
 * properties share one template, while styleHint and style are plain numbers written when the
 * members are attached.
 */
#include "qfontwrapper.h"

#include <QGuiApplication>

#include "vornvaluenesting.h"

namespace {

using W = QFontWrapper;

// The getter and setter are template arguments, so each property gets a plain native function of
// its own for the member table.
template <bool (QFont::*Get)() const, void (QFont::*Set)(bool)>
QScriptValue flag(QScriptContext* context, QScriptEngine* engine)
{
    QFont font = W::thisValue(context);
    if (context->argumentCount() == 0)
        return (font.*Get)();
    const QScriptValue value = context->argument(0);
    // Texts are ignored because any non-empty one, even "false", would convert to true. Of
    // numbers, 0 clears the flag and 2 sets it.
    if (value.isBool() || value.isNumber())
        (font.*Set)(value.toBool());
    return W::toScriptValue(engine, font);
}

QScriptValue family(QScriptContext* context, QScriptEngine* engine)
{
    QFont font = W::thisValue(context);
    if (context->argumentCount() == 0)
        return font.family();
    if (context->argument(0).isString())
        font.setFamily(context->argument(0).toString());
    return W::toScriptValue(engine, font);
}

QScriptValue toString(QScriptContext* context, QScriptEngine*)
{
    return QStringLiteral("QFont('%1')").arg(W::thisValue(context).toString());
}

const VornValueMembers::Member kMembers[] = {
    {"family", VornValueMembers::Accessor, family},
    {"weight", VornValueMembers::Accessor, W::intField<&QFont::weight, &QFont::setWeight, W::toInt32>},
    {"stretch", VornValueMembers::Accessor, W::intField<&QFont::stretch, &QFont::setStretch, W::toInt32>},
    {"underline", VornValueMembers::Accessor, flag<&QFont::underline, &QFont::setUnderline>},
    {"strikeOut", VornValueMembers::Accessor, flag<&QFont::strikeOut, &QFont::setStrikeOut>},
    {"fixedPitch", VornValueMembers::Accessor, flag<&QFont::fixedPitch, &QFont::setFixedPitch>},
    {"rawMode", VornValueMembers::Accessor, flag<&QFont::rawMode, &QFont::setRawMode>},
    {"toString", VornValueMembers::Hidden, toString},
    {"toVariant", VornValueMembers::Hidden, W::toVariant},
};

} // namespace

QScriptValue QFontWrapper::newInstance(QScriptContext* context, QScriptEngine* engine)
{
    QFont font = QGuiApplication::font();
    if (context->argumentCount() > 0) {
        const QScriptValue first = context->argument(0);
        if (first.isString()) {
            // Only the family changes; size, weight and the rest stay those of the application's
            // font.
            font.setFamily(first.toString());
        } else if (!read(first, font)) {
            // The second try is for a font held as a variant; if that fails too, the application's
            // font stays.
            const QVariant variant = VornValueNesting::shallowVariant(first);
            if (variant.userType() == QMetaType::QFont)
                font = variant.value<QFont>();
        }
    }
    return toScriptValueNew(engine, font);
}

void QFontWrapper::attachMembers(QScriptEngine* engine, QScriptValue& object)
{
    VornValueMembers::attach(engine, object, kMembers);
    QFont font;
    // The numbers below come from the font read out of the object, so the object must hold its
    // value before this runs. An italic font gives a style of 1.
    fromScriptValue(object, font);
    object.setProperty(QStringLiteral("styleHint"), int(font.styleHint()), FuncWrapper::s_const);
    object.setProperty(QStringLiteral("style"), int(font.style()), FuncWrapper::s_const);
}
