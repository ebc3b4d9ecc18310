#include <cstddef>
#include <cstdint>

#include "vorncgianswer.h"

// Whatever a page's interpreter writes: the head is never longer than what
// comes before the blank line, the body is the rest or its text, a head
// without its end answers 500 with nothing of the output, and the verdict on
// the head is the one it gives again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray output(reinterpret_cast<const char*>(data), int(size));
    const VornCgiAnswer answer = VornCgiAnswer::read(output);
    if (!answer.header.endsWith("\r\n") || answer.content != VornCgiAnswer::classify(answer.header))
        __builtin_trap();
    if (!answer.headFound) {
        if (!answer.body.isEmpty() || answer.status != QLatin1String("500 Internal Server Error"))
            __builtin_trap();
        return 0;
    }
    const int headEnd = output.indexOf("\r\n\r\n");
    if (headEnd < 0 || answer.header.size() > headEnd + 2 || answer.headerLines.isEmpty()
        || answer.contentType.contains(QLatin1Char(';')))
        __builtin_trap();
    // The body is what follows the head as it is, or its text again as
    // UTF-8: then without a zero byte, and the same when decoded once more.
    const QByteArray rest = output.mid(headEnd + 4);
    const bool asText = !answer.body.contains('\0') && QString::fromUtf8(answer.body).toUtf8() == answer.body;
    if (answer.body != rest && !asText)
        __builtin_trap();
    if (answer.contentType.isEmpty() && !asText)
        __builtin_trap();
    return 0;
}
