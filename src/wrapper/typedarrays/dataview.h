#ifndef DATAVIEW_H
#define DATAVIEW_H

#include <QScriptEngine>
#include <QScriptValue>

#include "engineownedobject.h"

class ArrayBuffer;
class QScriptContext;

// A window of a buffer for single values at byte positions, in either byte
// order. The window lies inside the buffer (the constructor refuses any
// other with a RangeError), and an access that leaves the window throws a
// RangeError before its value is converted.
class DataView : public EngineOwnedObject
{
    Q_OBJECT
    Q_PROPERTY(quint32 byteOffset READ byteOffset)
    Q_PROPERTY(quint32 byteLength READ byteLength)

public:
    DataView(ArrayBuffer* buffer, const QScriptValue& bufferValue, quint32 byteOffset, quint32 byteLength);
    ~DataView() override;

    // The view behind an accessor's this-object: its own wrapper, known by
    // address after the first call, or an object whose "__native__" holds
    // one; null for anything else.
    static DataView* behind(const QScriptValue& object);
    // Called once, with the wrapper made under the engine's ownership.
    void setOwner(const QScriptValue& wrapper) { m_wrapperId = wrapper.objectId(); }

    quint32 byteOffset() const { return m_byteOffset; }
    quint32 byteLength() const { return m_byteLength; }

    // size bytes at position pos of the window, laid out in machine order;
    // false, with nothing read or written, when they leave the window.
    bool read(quint32 pos, void* value, size_t size, bool littleEndian) const;
    bool write(quint32 pos, const void* value, size_t size, bool littleEndian);

private:
    ArrayBuffer* const m_buffer;
    // Holding the buffer's script value keeps the buffer alive.
    const QScriptValue m_bufferValue;
    const quint32 m_byteOffset;
    const quint32 m_byteLength;
    // The address of the wrapper that owns the view: it lives as long as the
    // view does, so no other object takes it meanwhile.
    qint64 m_wrapperId = 0;
};

// The global "DataView": DataView(buffer[, byteOffset[, byteLength]]); a
// missing or undefined byteLength takes the rest of the buffer.
QScriptValue dataViewCtor(QScriptContext* context, QScriptEngine* engine);

struct DataViewAccessor
{
    const char* name;
    QScriptEngine::FunctionSignature function;
};

// getX(byteOffset[, littleEndian]) and setX(byteOffset, value[,
// littleEndian]) for 16-, 32- and 64-bit integers and both float widths,
// big-endian unless asked, in the order the prototype holds them.
extern const DataViewAccessor kDataViewAccessors[16];

#endif
