#ifndef ARRAYBUFFERWATCH_H
#define ARRAYBUFFERWATCH_H

#include <QScriptValue>

class ArrayBuffer;

// Held by a loop that has read a buffer's elements ahead of their turn:
// the first write into the buffer's bytes while the watch lives cuts the
// script array of those elements to none, which the loop's script side
// sees at its next turn, and the loop reads afresh from there on.
class ArrayBufferWatch
{
public:
    explicit ArrayBufferWatch(ArrayBuffer* buffer);
    ~ArrayBufferWatch();
    ArrayBufferWatch(const ArrayBufferWatch&) = delete;
    ArrayBufferWatch& operator=(const ArrayBufferWatch&) = delete;

    // The array a write cuts from now on.
    void cutOnWrite(const QScriptValue& elements) { m_elements = elements; }
    bool written() const { return m_written; }

    // Called by the buffer for each write, on every watch it holds.
    static void noteWrite(ArrayBufferWatch* first);

private:
    ArrayBuffer* const m_buffer;
    QScriptValue m_elements;
    ArrayBufferWatch* m_next = nullptr;
    bool m_written = false;
};

#endif
