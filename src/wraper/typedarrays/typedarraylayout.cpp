/*
 * Works out what a new typed array covers (length, byte offset and buffer) from the arguments of
 * its script constructor, and later dresses the native view as a script object. The constructor
 * runs readArguments, which either adopts an existing buffer or only settles the length, and then
 * allocates a buffer if none was adopted. Copying the elements of a source is not done here: the
 * source is only remembered. A refusal leaves a thrown script error in m_error, so wrap is meant
 * for a layout that was accepted.
 */
#include "typedarraylayout.h"

#include <QScriptContext>
#include <QScriptEngine>

#include "arraybuffer.h"
#include "funcwrapper.h"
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

} // namespace

TypedArrayLayout::TypedArrayLayout(QScriptContext* context, QScriptEngine* engine, quint32 elementSize)
    : m_context(context)
    , m_engine(engine)
    , m_elementSize(elementSize)
{
    // False means an error is already thrown, so nothing is allocated after it.
    if (context->argumentCount() > 0 && !readArguments())
        return;
    if (!m_buffer)
        makeBuffer();
}

bool TypedArrayLayout::readArguments()
{
    const QScriptValue first = m_context->argument(0);
    if (isTypedArrayLike(first))
        return copyFrom(first);
    if (first.isQObject())
        return viewBuffer(first);
    if (first.isArray())
        return copyFrom(first);
    // Whatever is left counts as a length under ToUint32: 2.7 gives 2, text that is no number
    // gives 0, and -1 wraps to 4294967295, which is left to makeBuffer's limit.
    m_length = first.toUInt32();
    return true;
}

bool TypedArrayLayout::copyFrom(const QScriptValue& source)
{
    m_length = resolved(source, QStringLiteral("length")).toUInt32();
    m_source = source;
    return true;
}

bool TypedArrayLayout::viewBuffer(const QScriptValue& buffer)
{
    m_buffer = qobject_cast<ArrayBuffer*>(buffer.toQObject());
    if (!m_buffer)
        return refuse(typedArrayName(m_engine) + QStringLiteral(": invalid Buffer"));
    m_bufferValue = buffer;
    const quint64 bytes = m_buffer->byteLength();
    const int count = m_context->argumentCount();
    m_byteOffset = count >= 2 ? m_context->argument(1).toUInt32() : 0;
    // Must come before the subtraction below, which is unsigned and would wrap for an offset
    // beyond the end.
    if (m_byteOffset > bytes)
        return refuse(TypedArrayNames::offsetError(typedArrayName(m_engine)));
    // Without a length the view takes the whole elements that fit: 10 bytes from offset 4 with
    // 4-byte elements give 6 / 4 = 1, and the last 2 bytes stay outside.
    m_length = count >= 3 ? m_context->argument(2).toUInt32() : quint32((bytes - m_byteOffset) / m_elementSize);
    if (m_byteOffset + quint64(m_length) * m_elementSize > bytes)
        return refuse(TypedArrayNames::rangeError(typedArrayName(m_engine)));
    return true;
}

void TypedArrayLayout::makeBuffer()
{
    // Widened before multiplying: 1073741825 elements of 4 bytes would come out as 4 in 32 bits
    // and pass the limit.
    const quint64 bytes = quint64(m_length) * m_elementSize;
    if (bytes > ArrayBuffer::maxByteLength) {
        refuse(TypedArrayNames::lengthError(typedArrayName(m_engine)));
        return;
    }
    m_buffer = ArrayBuffer::allocate(quint32(bytes));
    if (!m_buffer) {
        refuse(TypedArrayNames::memoryError(typedArrayName(m_engine)));
        return;
    }
    // The engine's garbage collector owns the buffer from here on; m_bufferValue keeps it
    // reachable until wrap stores it in the object.
    m_bufferValue = m_engine->newQObject(m_buffer, QScriptEngine::ScriptOwnership);
    const QScriptValue constructor = resolved(m_engine->globalObject(), QStringLiteral("ArrayBuffer"));
    m_bufferValue.setPrototype(resolved(constructor, QStringLiteral("prototype")));
}

bool TypedArrayLayout::refuse(const QString& text)
{
    m_error = m_context->throwError(text);
    return false;
}

// Has to run within the constructor's own call, because the callee supplies the prototype and the
// "constructor" property. The script object takes ownership of view.
QScriptValue TypedArrayLayout::wrap(TypedArrayClassBase* typeClass, QObject* view) const
{
    const QScriptValue::PropertyFlags flags = FuncWrapper::s_hiddenConst;
    const QScriptValue constructor = m_context->callee();
    QScriptValue object = m_engine->newObject(typeClass);
    typeClass->forget(object.objectId());
    object.setPrototype(resolved(constructor, QStringLiteral("prototype")));
    object.setProperty(QStringLiteral("constructor"), constructor, flags);
    object.setProperty(TypedArrayNames::native(), m_engine->newQObject(view, QScriptEngine::ScriptOwnership), flags);
    object.setProperty(QStringLiteral("length"), m_length, flags);
    object.setProperty(QStringLiteral("byteOffset"), m_byteOffset, flags);
    object.setProperty(QStringLiteral("byteLength"), m_length * m_elementSize, flags);
    object.setProperty(QStringLiteral("BYTES_PER_ELEMENT"), m_elementSize, flags);
    object.setProperty(QStringLiteral("buffer"), m_bufferValue, flags);
    return object;
}
