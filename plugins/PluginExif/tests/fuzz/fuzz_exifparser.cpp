#include <cstddef>
#include <cstdint>

#include "exifparser.h"

// Whole files, and the same bytes as a bare TIFF block so the fuzzer need
// not find the JPEG frame first. A refused input leaves the record empty.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    ExifInfo info;
    if (ExifParser::parse(input, &info) != ExifParser::Parsed && !info.make.isEmpty())
        __builtin_trap();
    if (ExifParser::parseTiff(input, &info) != ExifParser::Parsed && !info.model.isEmpty())
        __builtin_trap();
    return 0;
}
