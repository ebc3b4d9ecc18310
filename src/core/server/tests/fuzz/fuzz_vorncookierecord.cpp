#include <QtEndian>

#include <cstddef>
#include <cstdint>

#include "vorncookierecord.h"

namespace {

const QString kPassword = QStringLiteral("fuzz");

// The fields after the two sums, with the sums made right, so that the
// mutations reach the fields instead of stopping at a sum.
QByteArray signedStream(const QByteArray& fields)
{
    QByteArray stream(4, '\0');
    qToBigEndian(VornCookieRecord::crc16(kPassword.toLatin1()), reinterpret_cast<uchar*>(stream.data() + 2));
    stream += fields;
    const quint16 sum = VornCookieRecord::crc16(stream.mid(2));
    stream[0] = char(sum & 0xFF);
    stream[1] = char(sum >> 8);
    return stream;
}

} // namespace

// The first input byte says which layer reads the rest: with bit 0 set the
// packed record as a file's decryption gives it, else the fields of the
// data stream. Fields read whole are written back as they were read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data + 1), int(size - 1));
    VornCookieRecord::Fields fields;
    const VornCookieRecord::Check check = (data[0] & 1)
        ? VornCookieRecord::unpack(input, kPassword, &fields)
        : VornCookieRecord::decode(signedStream(input), kPassword, &fields);
    if (check != VornCookieRecord::Check::Ok) {
        if (VornCookieRecord::checkText(check).isEmpty())
            __builtin_trap();
        return 0;
    }
    VornCookieRecord::Fields again;
    if (VornCookieRecord::decode(VornCookieRecord::encode(fields, kPassword), kPassword, &again)
            != VornCookieRecord::Check::Ok
        || again.name != fields.name || again.json != fields.json || again.lastUse != fields.lastUse
        || again.created != fields.created)
        __builtin_trap();
    return 0;
}
