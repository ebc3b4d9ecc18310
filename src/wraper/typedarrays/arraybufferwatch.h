#ifndef ARRAYBUFFERWATCH_H
#define ARRAYBUFFERWATCH_H

#include <QScriptValue>

class ArrayBuffer;

// Held by a loop that has read a buffer's elements ahead of their turn:
// the first write into the buffer's bytes while the watch lives sets the
// flag object's "written" to true, where the loop's script side looks
// after each callback, and the loop reads afresh from there on.
class ArrayBufferWatch
{
public:
    ArrayBufferWatch(ArrayBuffer* buffer, const QScriptValue& flag);
    ~ArrayBufferWatch();
    ArrayBufferWatch(const ArrayBufferWatch&) = delete;
    ArrayBufferWatch& operator=(const ArrayBufferWatch&) = delete;

    bool written() const { return m_written; }

    // Called by the buffer for each write, on every watch it holds.
    static void noteWrite(ArrayBufferWatch* first);

private:
    static QString writtenName();

    ArrayBuffer* const m_buffer;
    QScriptValue m_flag;
    ArrayBufferWatch* m_next = nullptr;
    bool m_written = false;
};

#endif
