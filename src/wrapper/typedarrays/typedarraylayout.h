#ifndef TYPEDARRAYLAYOUT_H
#define TYPEDARRAYLAYOUT_H

#include <QScriptContext>
#include <QScriptValue>

class ArrayBuffer;
class QObject;
class QScriptClass;
class QScriptContext;
class QScriptEngine;
class TypedArrayClassBase;

// What a typed array constructor call asks for, read from its arguments: a
// view of a buffer given, or a new zero-filled buffer, perhaps with elements
// to copy in from a typed array, an array or an array-like object. Lengths
// and offsets are integers that never wrap; a view that would leave its
// buffer, or a buffer larger than a byte array holds, is refused with a
// RangeError.
class TypedArrayLayout
{
public:
    TypedArrayLayout(QScriptContext* context, QScriptEngine* engine, quint32 elementSize);

    bool refused() const { return m_error.isValid(); }
    QScriptValue error() const { return m_error; }

    ArrayBuffer* buffer() const { return m_buffer; }
    QScriptValue bufferValue() const { return m_bufferValue; }
    quint32 byteOffset() const { return m_byteOffset; }
    quint32 length() const { return m_length; }
    // The typed array, script array or array-like object to copy from, or
    // invalid.
    QScriptValue source() const { return m_source; }

    // The script object of the view: of the class given, with the called
    // constructor's prototype and the seven read-only own properties.
    QScriptValue wrap(TypedArrayClassBase* typeClass, QObject* view) const;

private:
    bool readArguments();
    bool copyFrom(const QScriptValue& source);
    bool takeLength(double length);
    bool viewBuffer(const QScriptValue& buffer);
    void makeBuffer();
    bool refuse(QScriptContext::Error kind, const QString& text);

    QScriptContext* const m_context;
    QScriptEngine* const m_engine;
    const quint32 m_elementSize;
    ArrayBuffer* m_buffer = nullptr;
    QScriptValue m_bufferValue;
    QScriptValue m_source;
    QScriptValue m_error;
    quint32 m_byteOffset = 0;
    quint32 m_length = 0;
};

#endif
