/*
 * Makes byte arrays a script class whose instances keep their bytes in a variant set as the
 * object's data. The engine first asks `queryProperty` who handles a name, then calls `property`
 * or `setProperty` with the index found there. Each of these makes the touched array the current
 * one, and `data()` and `valueOf()` work on that. Conversions between QByteArray and script values
 * run through the same class, found by engine in a registry under a lock. Pointers to the bytes
 * point into the data value, so they hold only as long as something keeps that value.
 */
#include "vornbytearrayclass.h"

#include <QHash>
#include <QMutex>
#include <QScriptContext>
#include <QScriptEngine>

#include "vornblobcopy.h"
#include "vornbytearraycalls.h"
#include "vornbytearraypropitr.h"
#include "vornbytearrayframe.h"
#include "vornbytearrayguard.h"
#include "vornbyteedits.h"
#include "vornlog.h"
#include "vornvaluenesting.h"

namespace {

const QScriptValue::PropertyFlags kFixedHidden =
    QScriptValue::ReadOnly | QScriptValue::Undeletable | QScriptValue::SkipInEnumeration;

// The class of each engine, for the conversion of every byte array a host
// object hands over: looking it up through the global object by name cost
// more than making the instance.
struct ClassRegistry
{
    QMutex lock;
    QHash<const QScriptEngine*, VornByteArrayClass*> classes;
};

ClassRegistry& classRegistry()
{
    // A local static is made at the first call, and the language guarantees that threads arriving
    // together make it once.
    static ClassRegistry registry;
    return registry;
}

} // namespace

VornByteArrayClass* VornByteArrayClass::of(const QScriptEngine* engine)
{
    ClassRegistry& registry = classRegistry();
    QMutexLocker locker(&registry.lock);
    // An engine without an entry gives null, which callers have to expect; `toScriptValue` then
    // falls back to a plain variant.
    return registry.classes.value(engine);
}

VornByteArrayClass::VornByteArrayClass(QScriptEngine* engine)
    : QObject(engine)
    , QScriptClass(engine)
{
    setObjectName(QStringLiteral("ByteArray"));
    qRegisterMetaType<VornByteArrayClass*>("VornByteArrayClass*");
    qRegisterMetaType<QByteArray*>("QByteArray*");
    // From here on the engine uses these two functions for QByteArray values, so byte arrays
    // handed over by host objects become instances of this class.
    qScriptRegisterMetaType<QByteArray>(engine, toScriptValue, fromScriptValue);

    // Handles made once let `named` compare names with the engine's own strings, without building
    // a text at each property access.
    m_length = engine->toStringHandle(QStringLiteral("length"));
    m_size = engine->toStringHandle(QStringLiteral("size"));
    m_object = engine->toStringHandle(QStringLiteral("object"));
    m_qobject = engine->toStringHandle(QStringLiteral("qobject"));
    m_array = engine->toStringHandle(QStringLiteral("array"));
    m_qarray = engine->toStringHandle(QStringLiteral("qarray"));

    m_proto = new VornByteArrayGuard(this);
    // With Qt ownership the engine's garbage collection does not delete the object; its life stays
    // with the host side.
    QScriptValue slotMethods = engine->newQObject(m_proto, QScriptEngine::QtOwnership,
                                            QScriptEngine::ExcludeSuperClassMethods
                                                | QScriptEngine::ExcludeSuperClassProperties
                                                | QScriptEngine::SkipMethodsInEnumeration
                                                | QScriptEngine::ExcludeDeleteLater);
    QScriptValue global = engine->globalObject();
    // The chain of an instance runs from `m_prototype` to the slots and then to Object.prototype,
    // so methods such as `hasOwnProperty` are still found.
    slotMethods.setPrototype(global.property(QStringLiteral("Object")).property(QStringLiteral("prototype")));
    m_prototype = engine->newObject();
    m_prototype.setPrototype(slotMethods);
    // The functions sit on the plain object, which is searched before the slots behind it, so they
    // are found first under the same name.
    VornByteArrayCalls::install(m_prototype, slotMethods);

    m_constructor = engine->newFunction(construct, m_prototype);
    m_constructor.setProperty(QStringLiteral("name"), QStringLiteral("ByteArray"), kFixedHidden);
    m_constructor.setProperty(QStringLiteral("length"), 1, kFixedHidden);
    global.setProperty(QStringLiteral("ByteArray"), m_constructor, kFixedHidden);
    // `construct` is static and gets back to this class through the data of the function called.
    m_constructor.setData(engine->toScriptValue(this));

    // The engine's own `forEach` needs just `length` and indexes, both of which the instances
    // answer.
    const QScriptValue forEach =
        global.property(QStringLiteral("Array")).property(QStringLiteral("prototype")).property(QStringLiteral("forEach"));
    m_prototype.setProperty(QStringLiteral("forEach"), forEach, kFixedHidden);

    ClassRegistry& registry = classRegistry();
    QMutexLocker locker(&registry.lock);
    // Comes last, so that `of` hands out the class only when the prototype and the constructor are
    // in place.
    registry.classes.insert(engine, this);
}

VornByteArrayClass::~VornByteArrayClass()
{
    ClassRegistry& registry = classRegistry();
    QMutexLocker locker(&registry.lock);
    const auto it = registry.classes.find(engine());
    // A later class made for the same engine replaces the entry; the older one must then leave it
    // alone when it goes.
    if (it != registry.classes.end() && it.value() == this)
        registry.classes.erase(it);
}

QScriptValue VornByteArrayClass::newInstance(int size)
{
    // The engine does not see the memory behind a QByteArray, so it is told the size to let
    // garbage collection start in time.
    engine()->reportAdditionalMemoryCost(size);
    return newInstance(QByteArray(size, '\0'));
}

QScriptValue VornByteArrayClass::newInstance(const QByteArray& bytes)
{
    return engine()->newObject(this, engine()->newVariant(QVariant(bytes)));
}

QByteArray* VornByteArrayClass::bytesOf(const QScriptValue& object)
{
    const QScriptValue data = object.data();
    // The cast gives a pointer to the array inside the variant, not to a copy, so writing through
    // it changes the instance. Objects whose data is no variant give null.
    return data.isVariant() ? qscriptvalue_cast<QByteArray*>(data) : nullptr;
}

QScriptValue VornByteArrayClass::construct(QScriptContext* context, QScriptEngine* engine)
{
    Q_UNUSED(engine)
    auto* byteArrays = qscriptvalue_cast<VornByteArrayClass*>(context->callee().data());
    if (!byteArrays)
        return QScriptValue();
    if (context->argumentCount() == 0)
        return byteArrays->newInstance(0);
    const QScriptValue argument = context->argument(0);
    // An instance is copied into bytes of its own, so later edits of one do not show in the other;
    // `object` and `valueOf` are the ways to share.
    if (argument.instanceOf(context->callee())) {
        QByteArray copy;
        fromScriptValue(argument, copy);
        return byteArrays->newInstance(copy);
    }
    if (argument.isNumber()) {
        const double count = argument.toNumber();
        // The comparison is made on the double, before the cast to int, which a count such as 5e9
        // would overflow. NaN fails both comparisons and gives an empty array, as negative counts
        // do, and 2.7 gives 2.
        if (count > kMaxSize)
            return context->throwError(QScriptContext::RangeError,
                                       VornByteArrayFrame::sizeRefusal(argument.toString()));
        return byteArrays->newInstance(count >= 1 ? int(count) : 0);
    }
    // The copy refuses a value nested too deep with a RangeError.
    QByteArray bytes;
    VornBlobCopy(&bytes).copyFrom(argument, true, false);
    return byteArrays->newInstance(bytes);
}

QScriptValue VornByteArrayClass::toScriptValue(QScriptEngine* engine, const QByteArray& bytes)
{
    if (VornByteArrayClass* byteArrays = of(engine))
        return byteArrays->newInstance(bytes);
    return engine->newVariant(QVariant(bytes));
}

// A plain variant that holds bytes gives them too, as the engine's own
// conversion did before the class took it over.
void VornByteArrayClass::fromScriptValue(const QScriptValue& value, QByteArray& bytes)
{
    // An instance carries its bytes in its data, a plain variant is its own value. Anything else
    // leaves the invalid variant, which makes `bytes` empty instead of keeping its old content.
    const QScriptValue data = value.data();
    const QVariant variant = data.isValid() ? data.toVariant() : value.isVariant() ? value.toVariant() : QVariant();
    bytes = variant.canConvert<QByteArray>() ? variant.toByteArray() : QByteArray();
}

QByteArray* VornByteArrayClass::pin(const QScriptValue& object)
{
    QByteArray* bytes = bytesOf(object);
    if (bytes)
        m_pins.insert(bytes, object.data());
    return bytes;
}

VornByteArrayClass::Named VornByteArrayClass::named(const QScriptString& name) const
{
    if (name == m_length || name == m_size)
        return Named::Length;
    if (name == m_object)
        return Named::Object;
    if (name == m_qobject)
        return Named::QObject;
    if (name == m_array)
        return Named::Array;
    if (name == m_qarray)
        return Named::QArray;
    return Named::None;
}

// The class holds the current data value, so no other value has its id: the
// same id is the same bytes.
QByteArray* VornByteArrayClass::lookUpBytes(const QScriptValue& object) const
{
    const QScriptValue data = object.data();
    if (m_current && data.objectId() == m_currentHolder.objectId())
        return m_current;
    return data.isVariant() ? qscriptvalue_cast<QByteArray*>(data) : nullptr;
}

QByteArray* VornByteArrayClass::makeCurrent(const QScriptValue& object)
{
    QByteArray* bytes = lookUpBytes(object);
    if (bytes && bytes != m_current) {
        // The holder keeps the bytes alive even when the script drops the array, so `m_current`
        // does not dangle until another array takes its place.
        m_currentHolder = object.data();
        m_current = bytes;
    }
    return bytes;
}

QScriptClass::QueryFlags VornByteArrayClass::queryProperty(const QScriptValue& object, const QScriptString& name,
                                                           QueryFlags flags, uint* id)
{
    const QByteArray* bytes = makeCurrent(object);
    if (!bytes)
        return QueryFlags();
    // Fixed names are claimed for reading and writing alike, which is why `object` on an instance
    // is a value although the prototype has a method so named.
    if (named(name) != Named::None)
        return flags;
    bool isIndex = false;
    const quint32 position = name.toArrayIndex(&isIndex);
    // Other names are left to the engine, which then looks at the object's own properties and
    // along the prototype chain.
    if (!isIndex)
        return QueryFlags();
    *id = position;
    // With three bytes a read of index 3 is not claimed and ends as undefined. A write stays
    // claimed, so that `setProperty` drops it and the engine does not store an ordinary property
    // under that index.
    if ((flags & HandlesReadAccess) && position >= quint32(bytes->size()))
        flags &= ~HandlesReadAccess;
    return flags;
}

QScriptValue VornByteArrayClass::property(const QScriptValue& object, const QScriptString& name, uint id)
{
    const QByteArray* bytes = makeCurrent(object);
    if (!bytes)
        return QScriptValue();
    switch (named(name)) {
    case Named::None:
        // The step through uchar keeps high bytes positive: 0xFF reads as 255, not -1.
        return id < uint(bytes->size()) ? QScriptValue(uint(uchar(bytes->at(int(id))))) : QScriptValue();
    case Named::Length:
        return bytes->size();
    case Named::QArray:
        // The variant gets its own QByteArray, so later edits of this instance do not reach it.
        return engine()->newVariant(QVariant(*bytes));
    case Named::Array: {
        QScriptValue array = engine()->newArray(uint(bytes->size()));
        for (int i = 0; i < bytes->size(); ++i)
            array.setProperty(quint32(i), uint(uchar(bytes->at(i))));
        return array;
    }
    case Named::Object:
        // The new object carries the same data value, so an edit through either shows in both.
        return engine()->newObject(this, object.data());
    case Named::QObject:
        return engine()->newQObject(this, QScriptEngine::QtOwnership, QScriptEngine::ExcludeChildObjects);
    }
    return QScriptValue();
}

void VornByteArrayClass::assignByte(QByteArray& bytes, int position, const QScriptValue& value)
{
    if (!value.isString()) {
        // The low byte counts: 321 is stored as 65 and -1 as 255.
        bytes[position] = char(value.toInt32() & 0xFF);
        return;
    }
    const QString text = value.toString();
    bool ok = false;
    // A text that reads as a number is taken as one: '7' stores 7, not the code of the digit.
    // Otherwise the first character counts if its code is below 256: 'A' stores 65, while 'я' and
    // the empty text store 0.
    const int number = text.toInt(&ok);
    if (ok)
        bytes[position] = char(number & 0xFF);
    else
        bytes[position] = char(!text.isEmpty() && text.at(0).unicode() < 256 ? text.at(0).unicode() : 0);
}

bool VornByteArrayClass::assignCopy(QByteArray& bytes, const QScriptValue& value, const char* function)
{
    // Both the copy and the log text convert the value.
    if (!VornValueNesting::withinLimit(value)) {
        VLOG_FROM(nullptr, __FILE__, function, VornValueNesting::refusalText(), LogError);
        return false;
    }
    int result = -1;
    // Texts and numbers fit neither branch, so the result stays -1 and they are logged as refused.
    if (value.isArray() || value.isVariant())
        result = VornBlobCopy(&bytes).copyFrom(value.toVariant(), true, false);
    else if (value.isQObject())
        result = VornBlobCopy(&bytes).copyFrom(value.toQObject(), true);
    if (result >= 0)
        return true;
    VLOG_FROM(nullptr, __FILE__, function, VornBlobCopy::noSupported(value.toVariant()), LogError);
    return false;
}

void VornByteArrayClass::setProperty(QScriptValue& object, const QScriptString& name, uint id,
                                     const QScriptValue& value)
{
    QByteArray* bytes = makeCurrent(object);
    if (!bytes)
        return;
    switch (named(name)) {
    case Named::None:
        // An index past the end is dropped without an error. Writing to `length` grows an array,
        // writing behind its end does not.
        if (id < uint(bytes->size()))
            assignByte(*bytes, int(id), value);
        break;
    case Named::Length: {
        const int size = value.toInt32();
        // The size is clamped, -3 to 0 and a too large one to kMaxSize, where the constructor
        // throws a RangeError instead. Added bytes are zero.
        VornByteEdits::resizeZeroed(*bytes, qBound(0, size, kMaxSize));
        break;
    }
    case Named::Array:
    case Named::QArray:
        assignCopy(*bytes, value, "setProperty");
        break;
    // Assigning to these names does nothing and raises no error.
    case Named::Object:
    case Named::QObject:
        break;
    }
}

QScriptValue::PropertyFlags VornByteArrayClass::propertyFlags(const QScriptValue& object, const QScriptString& name,
                                                              uint id)
{
    Q_UNUSED(object)
    Q_UNUSED(id)
    if (named(name) != Named::None)
        return QScriptValue::Undeletable | QScriptValue::SkipInEnumeration;
    return QScriptValue::Undeletable;
}

QScriptClassPropertyIterator* VornByteArrayClass::newIterator(const QScriptValue& object)
{
    return new VornByteArrayPropItr(object);
}

QString VornByteArrayClass::name() const
{
    return QStringLiteral("ByteArray");
}

QScriptValue VornByteArrayClass::prototype() const
{
    return m_prototype;
}

// A pointer from host code may belong to a caller that goes away: the class
// keeps a copy of the bytes instead of the pointer.
int VornByteArrayClass::data(QByteArray* arr)
{
    if (!arr)
        return -1;
    m_currentHolder = engine()->newVariant(QVariant(*arr));
    // The pointer is taken from the new variant, whose holder was set one step earlier and keeps
    // it alive.
    m_current = qscriptvalue_cast<QByteArray*>(m_currentHolder);
    return arr->size();
}

QByteArray* VornByteArrayClass::data()
{
    // The caller may keep the pointer after another array has become current and replaced the
    // holder, so the bytes are pinned first.
    if (m_current)
        m_pins.insert(m_current, m_currentHolder);
    return m_current;
}

// A second view on the current bytes: the new instance shares their data
// value, so it holds them as long as it lives.
QScriptValue VornByteArrayClass::valueOf()
{
    // Before any array was touched there is nothing to share, so a new empty one comes back.
    if (!m_current)
        return newInstance(QByteArray());
    return engine()->newObject(this, m_currentHolder);
}

QScriptValue VornByteArrayClass::newInstance(const QScriptValue& value)
{
    QByteArray bytes;
    // A refused value has been logged by then and gives an empty array; clearing drops whatever a
    // failed copy may have written.
    if (!assignCopy(bytes, value, "newInstance"))
        bytes.clear();
    return newInstance(bytes);
}
