/*
 * Carries values between a QML/JS engine and the host script engine. Towards the host, a value is
 * either held by reference in the data slot of a wrapper object, whose methods read it back from
 * there, or copied deeply into native host values, with the objects being copied kept on a path
 * that ends cycles. Towards the QML/JS engine, host arguments become variants first and then
 * values, and an engine is looked for only when the kind of value needs one. The meta type number
 * is shared by the process, while the conversions are registered for each host engine.
 */
#include "qjsvaluewrapper.h"

#include <QDateTime>
#include <QJSEngine>
#include <QJSValueIterator>
#include <QQmlApplicationEngine>
#include <QQmlError>
#include <QRegExp>

#include "funcwrapper.h"
#include "qurlwrapper.h"
#include "vorn_jv8.h"
#include "vornjsvaluenesting.h"
#include "vornvaluenesting.h"

int QJSValueWrapper::m_type = 0;

namespace {

// The methods below all read their value here. When they are called on an object that is no
// wrapper, the value is undefined, so isUndefined gives true and isNull false instead of an error.
QJSValue heldValue(QScriptContext* context)
{
    QJSValue value;
    QJSValueWrapper::fromScriptValue(context->thisObject(), value);
    return value;
}

// The nesting is measured before toVariant() walks the value; a value nested too deeply is thrown
// as a refusal into the calling script.
QScriptValue heldVariant(QScriptContext* context, QScriptEngine* engine)
{
    const QJSValue held = heldValue(context);
    if (!VornJsValueNesting::withinLimit(held, VornValueNesting::kMaxDepth))
        return VornValueNesting::throwRefusal(context);
    return engine->newVariant(held.toVariant());
}

// Ownership stays with the C++ side: the host's garbage collector does not delete the object, and
// scripts see neither its child objects nor deleteLater(). Each call makes a new script object, so
// two results for one QObject are not strictly equal.
QScriptValue wrapObject(QScriptEngine* engine, QObject* object)
{
    if (!object)
        return QScriptValue(QScriptValue::NullValue);
    return engine->newQObject(object, QScriptEngine::QtOwnership,
                              QScriptEngine::ExcludeChildObjects | QScriptEngine::ExcludeDeleteLater);
}

// One row of the method table. The lambdas in the table capture nothing, which is what lets them
// convert to this plain function pointer.
struct Method
{
    const char* name;
    QScriptEngine::FunctionSignature function;
};

// The macro argument serves both as the script name and as the QJSValue member called, so the two
// cannot drift apart.
#define VORN_JS_TEST(test) \
    {#test, [](QScriptContext* c, QScriptEngine*) { return QScriptValue(heldValue(c).test()); }}

// Each wrapper carries its own set, in this order.
const Method kMethods[] = {
    VORN_JS_TEST(isBool),
    VORN_JS_TEST(isNumber),
    VORN_JS_TEST(isNull),
    VORN_JS_TEST(isString),
    VORN_JS_TEST(isUndefined),
    VORN_JS_TEST(isVariant),
    VORN_JS_TEST(isQObject),
    VORN_JS_TEST(isQMetaObject),
    VORN_JS_TEST(isObject),
    VORN_JS_TEST(isDate),
    VORN_JS_TEST(isRegExp),
    VORN_JS_TEST(isArray),
    VORN_JS_TEST(isError),
    {"toNumber", [](QScriptContext* c, QScriptEngine*) { return QScriptValue(heldValue(c).toNumber()); }},
    {"toInt", [](QScriptContext* c, QScriptEngine*) { return QScriptValue(heldValue(c).toInt()); }},
    {"toUInt", [](QScriptContext* c, QScriptEngine*) { return QScriptValue(heldValue(c).toUInt()); }},
    {"toBool", [](QScriptContext* c, QScriptEngine*) { return QScriptValue(heldValue(c).toBool()); }},
    {"toQObject", [](QScriptContext* c, QScriptEngine* e) { return wrapObject(e, heldValue(c).toQObject()); }},
    {"toDateTime", [](QScriptContext* c, QScriptEngine* e) { return e->newDate(heldValue(c).toDateTime()); }},
    {"toString",
     [](QScriptContext* c, QScriptEngine*) {
         // The prefix tells a wrapper from the text it holds: a held 3.5 reads "QJSValue(3.5)".
         // The bare text is reached through toJs5v.
         return QScriptValue(QStringLiteral("QJSValue(%1)").arg(heldValue(c).toString()));
     }},
    {"toVariant", heldVariant},
    {"toJs5v", [](QScriptContext* c, QScriptEngine* e) { return QJSValueWrapper::toJs5v(heldValue(c), e); }},
};

#undef VORN_JS_TEST

// The kinds every engine shares; anything else needs the engine it is to be
// a value of.
bool plainValue(const QVariant& variant, QJSValue& out)
{
    // An invalid variant counts as plain and gives undefined. The 64-bit integers go through
    // double, so they are exact only up to 2^53: 9007199254740993 arrives as 9007199254740992. For
    // any other kind `out` is left untouched.
    switch (variant.userType()) {
    case QMetaType::UnknownType: out = QJSValue(); return true;
    case QMetaType::Bool: out = QJSValue(variant.toBool()); return true;
    case QMetaType::Int: out = QJSValue(variant.toInt()); return true;
    case QMetaType::UInt: out = QJSValue(variant.toUInt()); return true;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double: out = QJSValue(variant.toDouble()); return true;
    case QMetaType::QString: out = QJSValue(variant.toString()); return true;
    default: return false;
    }
}

} // namespace

bool QJSValueWrapper::isWrapperVariant(const QVariant& variant)
{
    // An invalid variant has user type 0 too, so without the first test every object with empty
    // data would pass for a wrapper until the type is registered.
    return m_type != 0 && variant.userType() == m_type;
}

void QJSValueWrapper::registerWrapper(QScriptEngine* engine)
{
    // The type number is obtained once for the process, but the conversion functions and the
    // constructor belong to one engine, so the lines after this run on every call.
    if (m_type == 0)
        m_type = qRegisterMetaType<QJSValue>("QJSValue");
    qScriptRegisterMetaType<QJSValue>(engine, toScriptValue, fromScriptValue);
    QScriptValue constructor = engine->newFunction(newInstance);
    FuncWrapper::createFunc(constructor, engine->globalObject(), "QJSValue", true, 1);
}

QScriptValue QJSValueWrapper::toScriptValueNew(QScriptEngine* engine, const QJSValue& value)
{
    // Also covers an engine where a script replaced the constructor by something that is no
    // function. Without registration isWrapperVariant() would not recognise the object made below.
    if (!engine->globalObject().property(QStringLiteral("QJSValue")).isFunction())
        registerWrapper(engine);
    QScriptValue wrapper = engine->newObject();
    // The data slot is out of reach of scripts, so they cannot swap the held value. Copying the
    // QJSValue into it still refers to the same object of the QML/JS engine.
    wrapper.setData(engine->newVariant(QVariant::fromValue(value)));
    for (const Method& method : kMethods) {
        QScriptValue function = engine->newFunction(method.function, 0);
        FuncWrapper::createFunc(function, wrapper, method.name, true, 0);
    }
    // The keys are a snapshot taken now: they do not follow later changes to the held value, in
    // contrast to the methods.
    if (isErrorValue(value))
        setStackAndErrorKeys(engine, wrapper, value);
    return wrapper;
}

// A native call made on a wrapper that gives back a QML/JS value updates
// that wrapper in place.
QScriptValue QJSValueWrapper::toScriptValue(QScriptEngine* engine, const QJSValue& value)
{
    // Registered as the engine's conversion for QJSValue, so it runs inside whatever native call
    // is returning one. The this object of that call decides between updating and creating.
    QScriptValue self = engine->currentContext() ? engine->currentContext()->thisObject() : QScriptValue();
    if (self.isObject() && isWrapperVariant(self.data().toVariant())) {
        self.setData(engine->newVariant(QVariant::fromValue(value)));
        return self;
    }
    return toScriptValueNew(engine, value);
}

void QJSValueWrapper::fromScriptValue(const QScriptValue& scriptValue, QJSValue& out)
{
    // Data of any other type, or none, gives undefined and no error; callers cannot tell that from
    // a wrapper that holds undefined.
    const QVariant variant = scriptValue.data().toVariant();
    out = isWrapperVariant(variant) ? qvariant_cast<QJSValue>(variant) : QJSValue();
}

QJSEngine* QJSValueWrapper::getV8Eng(QScriptContext* context)
{
    // Gives null when the call was not made on a wrapper, and also when the held value has no
    // engine, as with a number built without one.
    const QVariant variant = context->thisObject().data().toVariant();
    if (!isWrapperVariant(variant))
        return nullptr;
    // The held value knows its engine; Qt keeps the call for this use.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return qvariant_cast<QJSValue>(variant).engine();
    QT_WARNING_POP
}

bool QJSValueWrapper::isErrorValue(const QJSValue& value)
{
    return value.isError() && value.errorType() != QJSValue::NoError;
}

QQmlError QJSValueWrapper::errorOf(const QJSValue& value)
{
    QQmlError error;
    // Keys the error lacks are left at the defaults of QQmlError, so a thrown error with no
    // position still gives a usable description.
    error.setDescription(value.toString());
    if (value.hasProperty(QStringLiteral("lineNumber")))
        error.setLine(value.property(QStringLiteral("lineNumber")).toInt());
    if (value.hasProperty(QStringLiteral("columnNumber")))
        error.setColumn(value.property(QStringLiteral("columnNumber")).toInt());
    // The engine names evaluated code by URL already; a bare path is a file.
    if (value.hasProperty(QStringLiteral("fileName"))) {
        const QString fileName = value.property(QStringLiteral("fileName")).toString();
        const QUrl url(fileName);
        error.setUrl(url.scheme().isEmpty() ? QUrl::fromLocalFile(fileName) : url);
    }
    return error;
}

void QJSValueWrapper::setErrorKeys(QScriptEngine* engine, QScriptValue& target, const QQmlError& error)
{
    target.setProperty(QStringLiteral("isValid"), error.isValid());
    target.setProperty(QStringLiteral("description"), error.description());
    target.setProperty(QStringLiteral("line"), error.line());
    target.setProperty(QStringLiteral("column"), error.column());
    target.setProperty(QStringLiteral("messageType"), int(error.messageType()));
    target.setProperty(QStringLiteral("message"), error.toString());
    // Without a valid URL the key is absent, so scripts have to test for it before they read
    // url.url.
    if (error.url().isValid())
        target.setProperty(QStringLiteral("url"), QUrlWrapper::toScriptValueNew(engine, error.url()));
}

void QJSValueWrapper::setStackAndErrorKeys(QScriptEngine* engine, QScriptValue& target, const QJSValue& value)
{
    if (value.hasProperty(QStringLiteral("stack"))) {
        // The engine gives the stack as one text with a frame on each line; scripts get an array
        // with one entry per frame.
        const QStringList frames = value.property(QStringLiteral("stack")).toString().split(QLatin1Char('\n'));
        target.setProperty(QStringLiteral("stack"), qScriptValueFromSequence(engine, frames));
    }
    setErrorKeys(engine, target, errorOf(value));
}

QScriptValue QJSValueWrapper::errorObject(const QJSValue& value, QScriptEngine* engine)
{
    QScriptValue object = engine->newObject();
    setStackAndErrorKeys(engine, object, value);
    return object;
}

QScriptValue QJSValueWrapper::toJs5v(const QJSValue& value, QScriptEngine* engine)
{
    // The path holds the objects whose copying has begun and not ended, outermost first. It starts
    // empty for each copy, so nothing is remembered between calls.
    QVector<QJSValue> path;
    return copy(value, engine, path);
}

bool QJSValueWrapper::isOnPath(const QJSValue& value, const QVector<QJSValue>& path)
{
    // Objects compare by identity here. Only the enclosing objects are on the path, so one object
    // found under two sibling keys is copied twice and not cut.
    for (const QJSValue& outer : path) {
        if (outer.strictlyEquals(value))
            return true;
    }
    return false;
}

QScriptValue QJSValueWrapper::copy(const QJSValue& value, QScriptEngine* engine, QVector<QJSValue>& path)
{
    // The order of the tests matters. Errors, variants, QObjects, dates and regular expressions
    // are objects to the engine as well, and would be copied key by key if the object branch came
    // first.
    if (isErrorValue(value))
        return errorObject(value, engine);
    if (value.isBool())
        return QScriptValue(value.toBool());
    if (value.isNumber())
        return QScriptValue(value.toNumber());
    if (value.isNull())
        return QScriptValue(QScriptValue::NullValue);
    if (value.isString())
        return QScriptValue(value.toString());
    if (value.isUndefined())
        return QScriptValue(QScriptValue::UndefinedValue);
    if (value.isVariant())
        return engine->newVariant(value.toVariant());
    if (value.isQObject())
        return wrapObject(engine, value.toQObject());
    if (value.isDate())
        return engine->newDate(value.toDateTime());
    if (value.isRegExp())
        return engine->newVariant(QVariant(qvariant_cast<QRegExp>(value.toVariant())));
    if (!value.isArray() && !value.isObject())
        return engine->newVariant(value.toVariant());
    // The outermost object meets an empty path and the one 64 levels below it a path of 64, so 64
    // nested objects are copied, the outermost included, and the next is null. The cut comes
    // before append(), so it needs no removeLast().
    if (path.size() >= s_maxDepth || isOnPath(value, path))
        return QScriptValue(QScriptValue::NullValue);
    // The append and the removal must stay paired around the recursion; an entry left behind would
    // turn later siblings that refer to this object into null.
    path.append(value);
    const QScriptValue copied = value.isArray() ? copyArray(value, engine, path) : copyObject(value, engine, path);
    path.removeLast();
    return copied;
}

QScriptValue QJSValueWrapper::copyArray(const QJSValue& value, QScriptEngine* engine, QVector<QJSValue>& path)
{
    // Indexes are walked up to the length, not over existing keys, so holes come out as undefined:
    // new Array(3) with only index 0 set gives three elements.
    const quint32 length = value.property(QStringLiteral("length")).toUInt();
    QScriptValue array = engine->newArray(length);
    for (quint32 i = 0; i < length; ++i)
        array.setProperty(i, copy(value.property(i), engine, path));
    return array;
}

QScriptValue QJSValueWrapper::copyObject(const QJSValue& value, QScriptEngine* engine, QVector<QJSValue>& path)
{
    QScriptValue object = engine->newObject();
    // The iterator gives an object's own properties and does not follow its prototype chain, so
    // inherited ones are missing from the copy.
    for (QJSValueIterator it(value); it.hasNext();) {
        it.next();
        object.setProperty(it.name(), copy(it.value(), engine, path));
    }
    return object;
}

bool QJSValueWrapper::fromScriptArgs(QScriptContext* context, QJSValue& out, int index, QJSEngine** engineSlot)
{
    // An argument that was not passed is undefined and counts as success, which is why QJSValue()
    // works without an engine.
    if (index >= context->argumentCount()) {
        out = QJSValue();
        return true;
    }
    // A leading bridge or engine object names the engine and is not itself the value, so the index
    // moves on to the next argument. This is tried only while the caller has no engine yet. With
    // nothing after it, as in new QJSValue(j), the result is undefined. Any other QObject stays
    // the argument to convert.
    if (!*engineSlot && context->argument(index).isQObject()) {
        QObject* object = context->argument(index).toQObject();
        auto* bridge = qobject_cast<VORN_Jv8*>(object);
        *engineSlot = bridge ? static_cast<QJSEngine*>(bridge->qmlEngine()) : qobject_cast<QJSEngine*>(object);
        if (*engineSlot && ++index >= context->argumentCount()) {
            out = (*engineSlot)->toScriptValue(QVariant());
            return true;
        }
    }
    const QScriptValue argument = context->argument(index);
    QVariant variant;
    // Wrappers keep their value in the data slot, so that slot is looked at before the object
    // itself is converted.
    if (argument.data().isValid())
        variant = argument.data().toVariant();
    else if (!VornValueNesting::convertWithin(argument, &variant, context))
        return false;
    // A held value already belongs to its engine, or needs none, and passes through unconverted.
    if (isWrapperVariant(variant)) {
        out = qvariant_cast<QJSValue>(variant);
        return true;
    }
    // Plain kinds are settled before an engine is searched for, so new QJSValue(5) works with
    // none. Otherwise the engine of the wrapper the call was made on is used, and written to the
    // caller's slot for further arguments.
    if (!*engineSlot) {
        if (plainValue(variant, out))
            return true;
        *engineSlot = getV8Eng(context);
    }
    if (*engineSlot) {
        out = (*engineSlot)->toScriptValue(variant);
        return true;
    }
    // Reached for a value such as {a: 1} with no engine from any source; the text names the
    // variant type and its number.
    context->throwError(QObject::tr("тип данных '%1' (%2) не поддерживается")
                            .arg(QLatin1String(variant.typeName()))
                            .arg(variant.userType()));
    return false;
}

QScriptValue QJSValueWrapper::newInstance(QScriptContext* context, QScriptEngine* engine)
{
    QJSValue value;
    QJSEngine* valueEngine = nullptr;
    if (!fromScriptArgs(context, value, 0, &valueEngine))
        return engine->uncaughtException();
    // Returns a new object of its own, so the result is the same whether the script wrote new or
    // not.
    return toScriptValueNew(engine, value);
}

QJSValue fromScriptValue(const QVariant& variant, QJSEngine* engine)
{
    QJSValue plain;
    // Without an engine a map or list also ends here, as the undefined that `plain` was created
    // with.
    if (plainValue(variant, plain) || !engine)
        return plain;
    if (variant.userType() == QMetaType::QVariantMap) {
        const QVariantMap map = variant.toMap();
        QJSValue object = engine->newObject();
        // A QVariantMap is ordered by key, so the properties are created in that order and not in
        // the order the script wrote them.
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.setProperty(it.key(), fromScriptValue(it.value(), engine));
        return object;
    }
    if (variant.userType() == QMetaType::QVariantList) {
        const QVariantList list = variant.toList();
        QJSValue array = engine->newArray(uint(list.size()));
        for (int i = 0; i < list.size(); ++i)
            array.setProperty(quint32(i), fromScriptValue(list.at(i), engine));
        return array;
    }
    // A string list has its own variant type and would miss the branch above. Its elements are
    // texts, so no recursion is needed.
    if (variant.userType() == QMetaType::QStringList) {
        const QStringList list = variant.toStringList();
        QJSValue array = engine->newArray(uint(list.size()));
        for (int i = 0; i < list.size(); ++i)
            array.setProperty(quint32(i), list.at(i));
        return array;
    }
    return QJSValue();
}
