#include <QBuffer>

#include <cstddef>
#include <cstdint>

#include "vornhttpmultipart.h"

// The first line of the input is the boundary, the rest the body. Every
// part found must lie within the body, and reading it must give exactly
// its length.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    const int lf = input.indexOf('\n');
    if (lf < 0)
        return 0;
    const QString boundary = QString::fromUtf8(input.left(lf)).trimmed();
    QByteArray body = input.mid(lf + 1);
    QBuffer device(&body);
    device.open(QIODevice::ReadOnly);
    QList<VornHttpMultipart::Part> parts;
    QString failure;
    if (!VornHttpMultipart::scan(&device, boundary, &parts, &failure)) {
        if (failure.isEmpty())
            __builtin_trap();
        return 0;
    }
    for (const VornHttpMultipart::Part& part : parts) {
        if (part.dataOffset < 0 || part.dataLength < 0 || part.dataOffset + part.dataLength > body.size())
            __builtin_trap();
        device.seek(part.dataOffset);
        if (device.read(part.dataLength).size() != part.dataLength)
            __builtin_trap();
    }
    return 0;
}
