/*
 * Reads a typed array constructor's arguments into a buffer, a byte offset and a length, or into
 * an error. The kind of the first argument decides the case: a source to copy or a plain length
 * only settles the length, and a new buffer is made afterwards, while a given buffer supplies all
 * three. The first refusal stores the thrown error and ends the reading, so callers ask refused()
 * before using the rest. Once a view over the buffer exists, wrap() builds its script object from
 * the same values.
 */
#include "typedarraylayout.h"

#include <QScriptContext>
#include <QScriptEngine>

#include "arraybuffer.h"
#include "funcwrapper.h"
#include "typedarrayindex.h"
#include "typedarrayclassbase.h"
#include "typedarrayinstaller.h"
#include "typedarraynames.h"

using TypedArrayNames::resolved;

namespace {

// Each property is read only when the one before passed.
bool isTypedArrayLike(const QScriptValue& value)
{
    return value.isObject() && resolved(value, TypedArrayNames::native()).isQObject()
           && resolved(value, QStringLiteral("buffer")).isObject()
           && resolved(value, QStringLiteral("length")).isNumber();
}

// An object with a numeric "length" is copied from as an array is.
bool isArrayLike(const QScriptValue& value)
{
    return value.isObject() && resolved(value, QStringLiteral("length")).isNumber();
}

} // namespace

TypedArrayLayout::TypedArrayLayout(QScriptContext* context, QScriptEngine* engine, quint32 elementSize)
    : m_context(context)
    , m_engine(engine)
    , m_elementSize(elementSize)
{
    // Without arguments the length stays 0 and an empty buffer is made.
    if (context->argumentCount() > 0 && !readArguments())
        return;
    if (!m_buffer)
        makeBuffer();
}

// The order matters: a typed array has a numeric length too and is recognised first, and a wrapped
// QObject is treated as a buffer even if it has a length. What remains is read as a number, so "5"
// asks for five elements and undefined for none.
bool TypedArrayLayout::readArguments()
{
    const QScriptValue first = m_context->argument(0);
    if (isTypedArrayLike(first))
        return copyFrom(first);
    if (first.isQObject())
        return viewBuffer(first);
    if (first.isArray() || isArrayLike(first))
        return copyFrom(first);
    return takeLength(TypedArrayIndex::integer(first));
}

bool TypedArrayLayout::copyFrom(const QScriptValue& source)
{
    // Only noted here; copying the elements is left to the user of source().
    m_source = source;
    // A negative length of an array-like object copies nothing.
    return takeLength(qMax(TypedArrayIndex::integer(resolved(source, QStringLiteral("length"))), 0.0));
}

bool TypedArrayLayout::takeLength(double length)
{
    // Limiting the count of elements keeps the product in makeBuffer within maxByteLength.
    // Negative and infinite lengths fail here, before the cast to quint32.
    if (!TypedArrayIndex::within(length, ArrayBuffer::maxByteLength / m_elementSize))
        return refuse(QScriptContext::RangeError, TypedArrayNames::lengthError(typedArrayName(m_engine)));
    m_length = quint32(length);
    return true;
}

bool TypedArrayLayout::viewBuffer(const QScriptValue& buffer)
{
    m_buffer = qobject_cast<ArrayBuffer*>(buffer.toQObject());
    if (!m_buffer)
        return refuse(QScriptContext::UnknownError, typedArrayName(m_engine) + QStringLiteral(": invalid Buffer"));
    m_bufferValue = buffer;
    const quint32 bytes = m_buffer->byteLength();
    const int count = m_context->argumentCount();
    const double offset = count >= 2 ? TypedArrayIndex::integer(m_context->argument(1)) : 0;
    // An offset equal to the buffer's size passes and leaves room for no elements. The check also
    // keeps the subtraction below from wrapping.
    if (!TypedArrayIndex::within(offset, bytes))
        return refuse(QScriptContext::RangeError, TypedArrayNames::offsetError(typedArrayName(m_engine)));
    m_byteOffset = quint32(offset);
    // Whole elements only: 10 bytes from offset 4 with 4-byte elements give (10 - 4) / 4 = 1, and
    // the last 2 bytes stay outside the view.
    const quint32 room = (bytes - m_byteOffset) / m_elementSize;
    const double length = count >= 3 ? TypedArrayIndex::integer(m_context->argument(2)) : room;
    if (!TypedArrayIndex::within(length, room))
        return refuse(QScriptContext::RangeError, TypedArrayNames::rangeError(typedArrayName(m_engine)));
    m_length = quint32(length);
    return true;
}

void TypedArrayLayout::makeBuffer()
{
    // Reached only with a length that takeLength accepted or the initial 0.
    m_buffer = ArrayBuffer::allocate(m_length * m_elementSize);
    if (!m_buffer) {
        refuse(QScriptContext::UnknownError, TypedArrayNames::memoryError(typedArrayName(m_engine)));
        return;
    }
    m_bufferValue = m_engine->newQObject(m_buffer, QScriptEngine::ScriptOwnership);
    const QScriptValue constructor = resolved(m_engine->globalObject(), QStringLiteral("ArrayBuffer"));
    m_bufferValue.setPrototype(resolved(constructor, QStringLiteral("prototype")));
}

// Unknown is the plain Error the constructors throw for what is no buffer.
bool TypedArrayLayout::refuse(QScriptContext::Error kind, const QString& text)
{
    // A valid m_error is what refused() tests; the false lets each reader refuse and stop in one
    // return.
    m_error = m_context->throwError(kind, text);
    return false;
}

QScriptValue TypedArrayLayout::wrap(TypedArrayClassBase* typeClass, QObject* view) const
{
    const QScriptValue::PropertyFlags flags = FuncWrapper::s_hiddenConst;
    // The callee is the constructor being run, so wrap() has to be called while that call's
    // context is still alive.
    const QScriptValue constructor = m_context->callee();
    QScriptValue object = m_engine->newObject(typeClass);
    typeClass->forget(object.objectId());
    object.setPrototype(resolved(constructor, QStringLiteral("prototype")));
    object.setProperty(QStringLiteral("constructor"), constructor, flags);
    // From here the engine owns the view and deletes it after its wrapper is collected.
    object.setProperty(TypedArrayNames::native(), m_engine->newQObject(view, QScriptEngine::ScriptOwnership), flags);
    object.setProperty(QStringLiteral("length"), m_length, flags);
    object.setProperty(QStringLiteral("byteOffset"), m_byteOffset, flags);
    object.setProperty(QStringLiteral("byteLength"), m_length * m_elementSize, flags);
    object.setProperty(QStringLiteral("BYTES_PER_ELEMENT"), m_elementSize, flags);
    // Holding the buffer's script value keeps the buffer from being collected while this object is
    // reachable.
    object.setProperty(QStringLiteral("buffer"), m_bufferValue, flags);
    return object;
}
