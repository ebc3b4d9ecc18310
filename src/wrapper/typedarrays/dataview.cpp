#include "dataview.h"

#include <QScriptContext>
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "arraybuffer.h"
#include "funcwrapper.h"
#include "knownobjects.h"
#include "typedarrayelement.h"
#include "typedarrayindex.h"
#include "typedarraynames.h"

using TypedArrayNames::resolved;

namespace {

constexpr bool kMachineLittleEndian = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;

void reorder(char* bytes, size_t size, bool littleEndian)
{
    if (littleEndian != kMachineLittleEndian)
        std::reverse(bytes, bytes + size);
}

// The views whose own wrappers were this-objects last, on the thread of
// their engine; a view leaves it when it goes.
KnownObjects& knownViews()
{
    thread_local KnownObjects known;
    return known;
}

// A flag argument read without a conversion call where it is a boolean.
bool truthOf(const QScriptValue& value)
{
    static const QScriptValue truth(true);
    return value.isBool() ? value.strictlyEquals(truth) : value.toBool();
}

// Integers wrap modulo 2^32, as typed array writes do; the 64-bit
// types fail on a value they cannot read.
template <typename V>
bool dataViewValue(const QScriptValue& value, V& out)
{
    if constexpr (TypedArrayElement<V>::isBig)
        return TypedArrayElement<V>::fromScript(value, out);
    else if constexpr (std::is_floating_point_v<V>)
        out = V(value.toNumber());
    else if constexpr (std::is_signed_v<V>)
        out = V(value.toInt32());
    else
        out = V(value.toUInt32());
    return true;
}

// The arguments of a call read through one arguments object, which
// QScriptContext::argument asks the engine for anew at every argument.
class CallArguments
{
public:
    explicit CallArguments(QScriptContext* context)
        : m_count(context->argumentCount())
        , m_arguments(m_count > 0 ? context->argumentsObject() : QScriptValue())
    {
    }

    QScriptValue at(int index) const
    {
        return index < m_count ? m_arguments.property(quint32(index)) : QScriptValue(QScriptValue::UndefinedValue);
    }
    // A missing flag is false.
    bool flag(int index) const { return index < m_count && truthOf(m_arguments.property(quint32(index))); }

private:
    const int m_count;
    const QScriptValue m_arguments;
};

// The access's byte position in the window, checked before any value is
// converted; false, with a RangeError thrown, when its bytes leave the
// window.
bool positionOf(QScriptContext* context, const QScriptValue& argument, const DataView* view, size_t size, quint32& pos)
{
    const double position = TypedArrayIndex::integer(argument);
    if (!TypedArrayIndex::within(position, double(view->byteLength()) - double(size))) {
        context->throwError(QScriptContext::RangeError, TypedArrayNames::positionError());
        return false;
    }
    pos = quint32(position);
    return true;
}

template <typename V>
QScriptValue getter(QScriptContext* context, QScriptEngine* engine)
{
    const DataView* view = DataView::behind(context->thisObject());
    if (!view)
        return context->throwError(QStringLiteral("DataView: invalid"));
    const CallArguments arguments(context);
    quint32 pos = 0;
    if (!positionOf(context, arguments.at(0), view, sizeof(V), pos))
        return QScriptValue(QScriptValue::UndefinedValue);
    V value = 0;
    view->read(pos, &value, sizeof(V), arguments.flag(1));
    return TypedArrayElement<V>::toScript(engine, value);
}

template <typename V>
QScriptValue setter(QScriptContext* context, QScriptEngine*)
{
    DataView* view = DataView::behind(context->thisObject());
    if (!view)
        return context->throwError(QStringLiteral("DataView: invalid"));
    const CallArguments arguments(context);
    quint32 pos = 0;
    if (!positionOf(context, arguments.at(0), view, sizeof(V), pos))
        return QScriptValue(QScriptValue::UndefinedValue);
    V value = 0;
    if (dataViewValue(arguments.at(1), value))
        view->write(pos, &value, sizeof(V), arguments.flag(2));
    return QScriptValue(QScriptValue::UndefinedValue);
}

} // namespace

const DataViewAccessor kDataViewAccessors[16] = {
    {"setInt16", setter<qint16>},     {"getInt16", getter<qint16>},
    {"setUint16", setter<quint16>},   {"getUint16", getter<quint16>},
    {"setInt32", setter<qint32>},     {"getInt32", getter<qint32>},
    {"setUint32", setter<quint32>},   {"getUint32", getter<quint32>},
    {"setBigInt64", setter<qint64>},  {"getBigInt64", getter<qint64>},
    {"setBigUint64", setter<quint64>}, {"getBigUint64", getter<quint64>},
    {"setFloat32", setter<float>},    {"getFloat32", getter<float>},
    {"setFloat64", setter<double>},   {"getFloat64", getter<double>},
};

DataView::DataView(ArrayBuffer* buffer, const QScriptValue& bufferValue, quint32 byteOffset, quint32 byteLength)
    : m_buffer(buffer)
    , m_bufferValue(bufferValue)
    , m_byteOffset(byteOffset)
    , m_byteLength(byteLength)
{
}

DataView::~DataView()
{
    knownViews().forgetObject(this);
}

// A view's own wrapper holds itself as "__native__", fixed, so its object
// is the view that name gives; taking it first spares the name lookup on a
// QObject wrapper, which costs more than the rest of an access.
DataView* DataView::behind(const QScriptValue& object)
{
    const qint64 id = object.objectId();
    if (QObject* known = knownViews().find(id))
        return static_cast<DataView*>(known);
    auto* view = qobject_cast<DataView*>(object.toQObject());
    if (view && view->m_wrapperId == id) {
        knownViews().remember(id, view);
        return view;
    }
    return view ? view : qobject_cast<DataView*>(resolved(object, TypedArrayNames::native()).toQObject());
}

bool DataView::read(quint32 pos, void* value, size_t size, bool littleEndian) const
{
    if (quint64(pos) + size > m_byteLength)
        return false;
    std::memcpy(value, m_buffer->data()->constData() + m_byteOffset + pos, size);
    reorder(static_cast<char*>(value), size, littleEndian);
    return true;
}

bool DataView::write(quint32 pos, const void* value, size_t size, bool littleEndian)
{
    if (quint64(pos) + size > m_byteLength)
        return false;
    char bytes[sizeof(quint64)];
    std::memcpy(bytes, value, size);
    reorder(bytes, size, littleEndian);
    std::memcpy(m_buffer->writableData() + m_byteOffset + pos, bytes, size);
    return true;
}

QScriptValue dataViewCtor(QScriptContext* context, QScriptEngine* engine)
{
    const QScriptValue bufferValue = resolved(context->argument(0), TypedArrayNames::native());
    auto* buffer = qobject_cast<ArrayBuffer*>(bufferValue.toQObject());
    if (!buffer)
        return context->throwError(QStringLiteral("DataView: invalid ArrayBuffer"));
    const QString owner = QStringLiteral("DataView");
    const quint32 bytes = buffer->byteLength();
    const double offset = context->argumentCount() >= 2 ? TypedArrayIndex::integer(context->argument(1)) : 0;
    if (!TypedArrayIndex::within(offset, bytes))
        return context->throwError(QScriptContext::RangeError, TypedArrayNames::offsetError(owner));
    // Only a missing length takes the rest of the buffer; 0 is an empty view.
    const QScriptValue lengthValue = context->argument(2);
    const bool rest = context->argumentCount() < 3 || lengthValue.isUndefined();
    const double length = rest ? bytes - offset : TypedArrayIndex::integer(lengthValue);
    if (!TypedArrayIndex::within(length, bytes - offset))
        return context->throwError(QScriptContext::RangeError, TypedArrayNames::rangeError(owner));
    auto* view = new DataView(buffer, bufferValue, quint32(offset), quint32(length));
    QScriptValue wrapper = engine->newQObject(view, QScriptEngine::ScriptOwnership);
    view->setOwner(wrapper);
    wrapper.setPrototype(resolved(resolved(engine->globalObject(), owner), QStringLiteral("prototype")));
    wrapper.setProperty(TypedArrayNames::native(), wrapper, FuncWrapper::s_hiddenConst);
    return wrapper;
}
