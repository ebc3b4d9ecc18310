#include "arraybufferwatch.h"

#include "arraybuffer.h"

ArrayBufferWatch::ArrayBufferWatch(ArrayBuffer* buffer)
    : m_buffer(buffer)
    , m_next(buffer->firstWatch())
{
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
        if (!watch->m_written && watch->m_elements.isArray())
            watch->m_elements.setProperty(QStringLiteral("length"), 0);
        watch->m_written = true;
    }
}
