/*
 * Lets scripts build, read and change a network cookie. The member table pairs each script name
 * with a native function, and most accessors are the one template `field`, filled with a reader
 * and a writer for a QNetworkCookie member. Each call works on a local cookie taken from the
 * this-object, so a setter has to end in toScriptValue or its change would be lost. The
 * constructor parses its arguments in fromScriptArgs, and names and values pass between bytes and
 * script text on the way in and out.
 */
#include "qnetworkcookiewrapper.h"

#include <QDateTime>

#include "vorntext.h"

namespace {

using W = QNetworkCookieWrapper;

// The bytes a ByteArray object holds by value.
bool bytesOf(const QScriptValue& value, QByteArray& bytes)
{
    const QVariant data = value.data().toVariant();
    if (data.userType() != QMetaType::QByteArray)
        return false;
    bytes = data.toByteArray();
    return true;
}

using Get = QScriptValue (*)(const QNetworkCookie&);
using Set = void (*)(QNetworkCookie&, const QScriptValue&);

// Read without an argument; with one, set (an unsuitable argument changes
// nothing) and the cookie stored back into the this-object.
template <Get Read, Set Write>
QScriptValue field(QScriptContext* context, QScriptEngine* engine)
{
    // A local cookie: what Write changes below reaches the script object only through the
    // toScriptValue call.
    QNetworkCookie cookie = W::thisValue(context);
    if (context->argumentCount() == 0)
        return Read(cookie);
    Write(cookie, context->argument(0));
    return W::toScriptValue(engine, cookie);
}

using C = QNetworkCookie;

template <bool (C::*Flag)() const>
QScriptValue readFlag(const C& c)
{
    return (c.*Flag)();
}

template <void (C::*SetFlag)(bool)>
void writeFlag(C& c, const QScriptValue& v)
{
    // Texts are left out on purpose of the rule: toBool makes any non-empty text true, so "false"
    // would set the flag. The number 0 clears it.
    if (v.isBool() || v.isNumber())
        (c.*SetFlag)(v.toBool());
}

template <QString (C::*Text)() const>
QScriptValue readText(const C& c)
{
    return (c.*Text)();
}

template <void (C::*SetText)(const QString&)>
void writeText(C& c, const QScriptValue& v)
{
    if (v.isString())
        (c.*SetText)(v.toString());
}

template <QByteArray (C::*Bytes)() const>
QScriptValue readBytes(const C& c)
{
    return VornText::utf8UpToZero((c.*Bytes)());
}

template <void (C::*SetBytes)(const QByteArray&)>
void writeBytes(C& c, const QScriptValue& v)
{
    // A text is stored as its UTF-8 bytes, a ByteArray byte for byte; any other value leaves the
    // cookie as it was.
    QByteArray raw;
    if (v.isString())
        (c.*SetBytes)(v.toString().toUtf8());
    else if (bytesOf(v, raw))
        (c.*SetBytes)(raw);
}

// Not built from `field`, because the reader needs the engine to make a variant. A session cookie
// has no expiry and reads as an invalid date.
QScriptValue expirationDate(QScriptContext* context, QScriptEngine* engine)
{
    QNetworkCookie cookie = W::thisValue(context);
    if (context->argumentCount() == 0)
        return engine->newVariant(QVariant(cookie.expirationDate()));
    if (context->argument(0).isDate())
        cookie.setExpirationDate(context->argument(0).toDateTime());
    return W::toScriptValue(engine, cookie);
}

QScriptValue sessionCookie(QScriptContext* context, QScriptEngine*)
{
    return W::thisValue(context).isSessionCookie();
}

QScriptValue toRawForm(QScriptContext* context, QScriptEngine*)
{
    const QScriptValue full = context->argument(0);
    // Without an argument `full` is undefined, neither boolean nor number, so the full form is the
    // default; only false, 0 or NaN reduce it to name and value.
    const bool nameOnly = (full.isBool() || full.isNumber()) && !full.toBool();
    return VornText::utf8UpToZero(
        W::thisValue(context).toRawForm(nameOnly ? QNetworkCookie::NameAndValueOnly : QNetworkCookie::Full));
}

QScriptValue toString(QScriptContext* context, QScriptEngine*)
{
    return QStringLiteral("QNetworkCookie(%1)").arg(VornText::utf8UpToZero(W::thisValue(context).name()));
}

using M = VornValueMembers;
const M::Member kMembers[] = {
    {"secure", M::Accessor, field<readFlag<&C::isSecure>, writeFlag<&C::setSecure>>},
    {"httpOnly", M::Accessor, field<readFlag<&C::isHttpOnly>, writeFlag<&C::setHttpOnly>>},
    {"expirationDate", M::Accessor, expirationDate},
    {"domain", M::Accessor, field<readText<&C::domain>, writeText<&C::setDomain>>},
    {"path", M::Accessor, field<readText<&C::path>, writeText<&C::setPath>>},
    {"name", M::Accessor, field<readBytes<&C::name>, writeBytes<&C::setName>>},
    {"value", M::Accessor, field<readBytes<&C::value>, writeBytes<&C::setValue>>},
    {"sessionCookie", M::Property, sessionCookie},
    {"toRawForm", M::Method, toRawForm},
    {"toString", M::Hidden, toString},
    {"toVariant", M::Hidden, W::toVariant},
};

} // namespace

QScriptValue QNetworkCookieWrapper::newInstance(QScriptContext* context, QScriptEngine* engine)
{
    QNetworkCookie cookie;
    fromScriptArgs(context, cookie, 0);
    return toScriptValueNew(engine, cookie);
}

void QNetworkCookieWrapper::fromScriptArgs(QScriptContext* context, QNetworkCookie& out, int index)
{
    // Reset first, so that arguments that fit no form leave an empty cookie and not the caller's
    // earlier one.
    out = QNetworkCookie();
    const int count = context->argumentCount() - index;
    if (count <= 0)
        return;
    const QScriptValue first = context->argument(index);
    QByteArray raw;
    if (read(first, out))
        return;
    // A ByteArray in first place settles the cookie: after a ByteArray name, a second argument is
    // not looked at and the value stays empty.
    if (bytesOf(first, raw)) {
        out.setName(raw);
        return;
    }
    // A text names the cookie only when a second argument follows; one text alone leaves it empty.
    if (count < 2)
        return;
    const QScriptValue second = context->argument(index + 1);
    // Name and value are checked apart: (5, "v") gives an empty name with the value "v".
    if (first.isString())
        out.setName(first.toString().toUtf8());
    if (second.isString())
        out.setValue(second.toString().toUtf8());
    else if (bytesOf(second, raw))
        out.setValue(raw);
}

void QNetworkCookieWrapper::attachMembers(QScriptEngine* engine, QScriptValue& object)
{
    VornValueMembers::attach(engine, object, kMembers);
}
