/*
 * Keeps a buffer's live watches as a linked list, newest first. Making a watch clears its flag and
 * puts it at the front, and destroying it restores the previous front. The buffer must outlive its
 * watches.
 */
#include "arraybufferwatch.h"

#include "arraybuffer.h"

ArrayBufferWatch::ArrayBufferWatch(ArrayBuffer* buffer, const QScriptValue& flag)
    : m_buffer(buffer)
    , m_flag(flag)
    , m_next(buffer->firstWatch())
{
    m_flag.setProperty(writtenName(), false);
    buffer->setFirstWatch(this);
}

// Loops nest, so watches leave in the reverse order of their making.
ArrayBufferWatch::~ArrayBufferWatch()
{
    m_buffer->setFirstWatch(m_next);
}

void ArrayBufferWatch::noteWrite(ArrayBufferWatch* first)
{
    for (ArrayBufferWatch* watch = first; watch; watch = watch->m_next) {
        // The script property is set on the first write only; later writes skip that work.
        if (!watch->m_written)
            watch->m_flag.setProperty(writtenName(), true);
        watch->m_written = true;
    }
}

QString ArrayBufferWatch::writtenName()
{
    return QStringLiteral("written");
}
