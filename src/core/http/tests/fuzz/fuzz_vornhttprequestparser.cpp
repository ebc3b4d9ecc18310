#include <QStringList>

#include <cstddef>
#include <cstdint>

#include "vornhttprequestparser.h"

using Outcome = VornHttpRequestParser::Outcome;

namespace {

// Requests read from one input at the most, as a connection reads them one
// after the other.
const int s_maxRequests = 16;

// What a connection would see of the requests in `input`, when the bytes
// arrive in pieces of `piece` bytes.
QStringList readRequests(const QByteArray& input, int piece)
{
    VornHttpSettings settings;
    settings.maxSizeBodyPOST = 65536;
    VornHttpRequestParser parser;
    QStringList seen;
    QByteArray pending;
    QByteArray body;
    for (int at = 0; at < input.size() && seen.size() < s_maxRequests; at += piece) {
        pending += input.mid(at, piece);
        for (;;) {
            const Outcome outcome = parser.feed(pending, settings);
            if (outcome == Outcome::NeedMore)
                break;
            if (outcome == Outcome::BodyBytes) {
                body += parser.takeBodyBytes();
                continue;
            }
            const VornHttpRequest& r = parser.request();
            if (outcome == Outcome::HeadComplete || outcome == Outcome::BodyComplete) {
                // A request let through has the form every reader agrees on.
                if (r.method.isEmpty() || !r.httpVersion.startsWith(QLatin1String("HTTP/1.")) || r.requestLine.isEmpty())
                    __builtin_trap();
                if (outcome == Outcome::BodyComplete && body.size() != r.bodyLength)
                    __builtin_trap();
                seen << r.requestLine + QLatin1Char(' ') + QString::number(body.size())
                            + (parser.endsConnection() ? QLatin1String(" close") : QLatin1String(""));
                body.clear();
                parser.reset();
            } else if (outcome == Outcome::Refused || outcome == Outcome::TlsHandshake) {
                seen << QStringLiteral("refused %1").arg(parser.refusal().code);
                return seen;
            }
        }
    }
    return seen;
}

}  // namespace

// The first byte of the input sets the size of the pieces the rest arrives
// in; however the bytes are cut, the requests read must be the same.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int piece = 1 + data[0];
    const QByteArray input(reinterpret_cast<const char*>(data + 1), int(size - 1));
    const QStringList inPieces = readRequests(input, piece);
    const QStringList whole = readRequests(input, qMax(1, input.size()));
    // The whole input at once reads as far as it can; in pieces the last
    // requests may stay incomplete, never different.
    for (int i = 0; i < inPieces.size() && i < whole.size(); ++i) {
        if (inPieces.at(i) != whole.at(i))
            __builtin_trap();
    }
    return 0;
}
