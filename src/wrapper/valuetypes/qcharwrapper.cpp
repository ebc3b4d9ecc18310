/*
 * Builds script QChar instances and answers calls on them. The constructor reduces its first
 * argument to one code unit, and the functions in the member table fetch that unit with thisValue
 * and turn it into a number, string, boolean or variant. Template functions cover the families of
 * members that differ only in the QChar call, so most rows name an instantiation rather than a
 * function of their own.
 */
#include "qcharwrapper.h"

namespace {

// A read without an argument; a write runs the constructor on the instance.
template <QScriptValue (*Read)(QChar)>
QScriptValue field(QScriptContext* context, QScriptEngine* engine)
{
    if (context->argumentCount() > 0)
        return QCharWrapper::newInstance(context, engine);
    return Read(QCharWrapper::thisValue(context));
}

QScriptValue unicodeOf(QChar c)
{
    return c.unicode();
}

QScriptValue symbolOf(QChar c)
{
    return QString(c);
}

// The parameter type also selects the const member among QChar's overloads, since the static ones
// that take a code point do not match it.
template <bool (QChar::*Test)() const>
QScriptValue test(QScriptContext* context, QScriptEngine*)
{
    return (QCharWrapper::thisValue(context).*Test)();
}

// The mappings answer plain variants, not instances.
template <QChar (QChar::*Map)() const>
QScriptValue mapped(QScriptContext* context, QScriptEngine* engine)
{
    return engine->newVariant(QVariant((QCharWrapper::thisValue(context).*Map)()));
}

QScriptValue toLatin1(QScriptContext* context, QScriptEngine*)
{
    const QChar c = QCharWrapper::thisValue(context);
    // Latin-1 ends at 255: é (233) passes, while the euro sign (8364) is replaced by the null
    // character. The result is one character long either way.
    return QString(c.unicode() < 256 ? c : QChar());
}

QScriptValue toString(QScriptContext* context, QScriptEngine*)
{
    return QString(QCharWrapper::thisValue(context));
}

using M = VornValueMembers;
const M::Member kMembers[] = {
    {"unicode", M::Accessor, field<unicodeOf>},
    {"symbol", M::Accessor, field<symbolOf>},
    {"hasMirrored", M::Method, test<&QChar::hasMirrored>},
    {"isDigit", M::Method, test<&QChar::isDigit>},
    {"isHighSurrogate", M::Method, test<&QChar::isHighSurrogate>},
    {"isLetter", M::Method, test<&QChar::isLetter>},
    {"isLetterOrNumber", M::Method, test<&QChar::isLetterOrNumber>},
    {"isLower", M::Method, test<&QChar::isLower>},
    {"isLowSurrogate", M::Method, test<&QChar::isLowSurrogate>},
    {"isMark", M::Method, test<&QChar::isMark>},
    {"isNull", M::Method, test<&QChar::isNull>},
    {"isNumber", M::Method, test<&QChar::isNumber>},
    {"isPrint", M::Method, test<&QChar::isPrint>},
    {"isPunct", M::Method, test<&QChar::isPunct>},
    {"isSpace", M::Method, test<&QChar::isSpace>},
    {"isSymbol", M::Method, test<&QChar::isSymbol>},
    {"isTitleCase", M::Method, test<&QChar::isTitleCase>},
    {"isUpper", M::Method, test<&QChar::isUpper>},
    {"mirroredChar", M::Method, mapped<&QChar::mirroredChar>},
    {"toCaseFolded", M::Method, mapped<&QChar::toCaseFolded>},
    {"toLower", M::Method, mapped<&QChar::toLower>},
    {"toTitleCase", M::Method, mapped<&QChar::toTitleCase>},
    {"toUpper", M::Method, mapped<&QChar::toUpper>},
    {"toLatin1", M::Method, toLatin1},
    {"toString", M::Hidden, toString},
    {"toVariant", M::Hidden, QCharWrapper::toVariant},
};

} // namespace

QScriptValue QCharWrapper::newInstance(QScriptContext* context, QScriptEngine* engine)
{
    // Stays the null character when the argument is absent or neither a string nor a number.
    QChar c;
    const QScriptValue first = context->argument(0);
    if (first.isString()) {
        const QString text = first.toString();
        // Only the first UTF-16 unit counts, so a character outside the basic plane leaves its
        // high surrogate. The empty check must come first because at(0) needs a character to
        // exist.
        c = text.isEmpty() ? QChar() : text.at(0);
    } else if (first.isNumber()) {
        // The conversion wraps modulo 65536: 65 and 65601 both give the letter A.
        c = QChar(first.toUInt16());
    }
    return toScriptValue(engine, c);
}

void QCharWrapper::attachMembers(QScriptEngine* engine, QScriptValue& object)
{
    VornValueMembers::attach(engine, object, kMembers);
}
