#ifndef SHAREDARRAYBUFFER_H
#define SHAREDARRAYBUFFER_H

#include "arraybuffer.h"

// A buffer of its own class name and nothing more. No global makes one, but
// the typed array and DataView constructors take it as a buffer.
class SharedArrayBuffer : public ArrayBuffer
{
    Q_OBJECT

public:
    explicit SharedArrayBuffer(quint32 length, QObject* parent = nullptr);
};

#endif
