#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include <rapidjson/reader.h>
#include <rapidjson/stream.h>

#include "vornjsonnesting.h"

namespace {

constexpr int kLimit = 64;

// The deepest array or object of a parse, as its events tell it.
struct DepthHandler : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, DepthHandler>
{
    int level = 0;
    int deepest = 0;

    bool Default() { return true; }
    bool StartObject() { return enter(); }
    bool StartArray() { return enter(); }
    bool EndObject(rapidjson::SizeType) { return leave(); }
    bool EndArray(rapidjson::SizeType) { return leave(); }

    bool enter()
    {
        if (++level > deepest)
            deepest = level;
        return true;
    }
    bool leave()
    {
        --level;
        return true;
    }
};

} // namespace

// The scan stays within its limit, reads UTF-8 and UTF-16 alike, and finds
// for every text a strict parser takes exactly the depth of its value (the
// parser runs iteratively, so no text is too deep for it here). The host
// reads a body up to its first zero byte, as the parser reads it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    size = std::find(text, text + size, '\0') - text;
    const int scanned = VornJsonNesting::depth(text, size, kLimit);
    if (scanned > kLimit + 1)
        __builtin_trap();
    const std::u16string units(text, text + size);
    if (VornJsonNesting::depth(units.data(), units.size(), kLimit) != scanned)
        __builtin_trap();
    const std::string terminated(text, size);
    rapidjson::StringStream stream(terminated.c_str());
    DepthHandler handler;
    rapidjson::Reader reader;
    if (!reader.Parse<rapidjson::kParseIterativeFlag>(stream, handler))
        return 0;
    if (std::min(handler.deepest, kLimit + 1) != scanned)
        __builtin_trap();
    return 0;
}
