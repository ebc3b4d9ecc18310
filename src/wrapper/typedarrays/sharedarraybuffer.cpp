/*
 * Builds a buffer by handing new storage to the ArrayBuffer constructor.
 */
#include "sharedarraybuffer.h"

SharedArrayBuffer::SharedArrayBuffer(quint32 length, QObject* parent)
    : ArrayBuffer(newStorage(length), parent)
{
}
