#include <cstddef>
#include <cstdint>

#include "wavheader.h"

// A header the reader takes must give a play time and read back the same
// from the bytes written for it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    WavHeader header;
    if (!WavHeader::parse(input, &header))
        return 0;
    header.playTimeMs();
    WavHeader again;
    if (!WavHeader::parse(header.toBytes(), &again) || again.channels != header.channels
        || again.samplesPerSec != header.samplesPerSec || again.bitsPerSample != header.bitsPerSample
        || again.dataSize != header.dataSize)
        __builtin_trap();
    return 0;
}
