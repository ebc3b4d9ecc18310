#include <cstddef>
#include <cstdint>

#include "vorntcppacketproto.h"

// A TCP client's packet header read from whatever a peer sent: the
// built-in description, and one whose fields the first bytes place, must
// read nothing beyond the bytes and give a length below 65536.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 6)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 6, int(size) - 6);
    VornTcpPacketProto placed;
    placed.count = {2 + (data[0] & 1), quint16(data[1]), qint8(data[2] & 0x0F)};
    placed.width = {2 + (data[3] & 1), quint16(data[4]), qint8(data[5] & 0x0F)};
    for (const VornTcpPacketProto& proto : {VornTcpPacketProto(), placed}) {
        qint64 length = 0;
        if (proto.packetLength(bytes, &length) && (length < 0 || length > 0xFFFF))
            __builtin_trap();
        VornTcpPacketProto::getValue(proto.marker, bytes);
    }
    return 0;
}
