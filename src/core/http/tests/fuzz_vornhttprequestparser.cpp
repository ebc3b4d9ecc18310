#include <cstddef>
#include <cstdint>

#include "vornhttprequestparser.h"

using Outcome = VornHttpRequestParser::Outcome;

namespace {

// Requests read from one input at the most, as a connection reads them one
// after the other.
const int s_maxRequests = 16;

}  // namespace

// The first byte of the input sets the size of the pieces the rest arrives
// in, so requests cut at any point are read too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int piece = 1 + data[0];
    const QByteArray input(reinterpret_cast<const char*>(data + 1), int(size - 1));
    VornHttpSettings settings;
    settings.maxSizeBodyPOST = 65536;
    VornHttpRequestParser parser;
    QByteArray pending;
    int requests = 0;
    for (int at = 0; at < input.size() && requests < s_maxRequests; at += piece) {
        pending += input.mid(at, piece);
        for (;;) {
            const Outcome outcome = parser.feed(pending, settings);
            if (outcome == Outcome::NeedMore)
                break;
            if (outcome == Outcome::BodyBytes)
                parser.takeBodyBytes();
            if (outcome == Outcome::HeadComplete || outcome == Outcome::BodyComplete) {
                parser.reset();
                ++requests;
            }
            if (outcome == Outcome::Refused || outcome == Outcome::TlsHandshake)
                return 0;
        }
    }
    return 0;
}
