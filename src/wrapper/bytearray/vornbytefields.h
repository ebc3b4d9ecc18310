#ifndef VORNBYTEFIELDS_H
#define VORNBYTEFIELDS_H

#include <QByteArray>
#include <QVariant>

#include "vornbytenumbers.h"

// The fields of a byte frame: numbers written over, into or after its
// bytes, the range a reader covers, and the CRC at the frame's end.
class VornByteFields
{
public:
    VornByteFields() = delete;

    enum class Write { Replace, Insert, Append };
    enum class Check { Passed, Failed, TooShort };

    // Writes the value (or each element of a list) at `p`: over the bytes
    // from there, before them, or at the end. Replacing from the end on
    // appends; inserting before 0 writes nothing. Returns the size the
    // bytes would have, and writes nothing when that is above `maxSize`.
    static qint64 write(QByteArray& bytes, Write write, VornByteNumbers::Kind kind, int p, const QVariant& value,
                        VornByteNumbers::Layout layout, int maxSize);
    // `cnt` values of `width` bytes from `pos`, within the bytes; a
    // negative `cnt` reads to the end.
    static QByteArray range(const QByteArray& bytes, int pos, int cnt, int width);
    // The CRC-16/MODBUS of the first bytes against the two bytes after
    // them, low byte first. `len` 0 covers all but the last two bytes, a
    // negative one all but that many.
    static Check crc16(const QByteArray& bytes, int len);
};

#endif
