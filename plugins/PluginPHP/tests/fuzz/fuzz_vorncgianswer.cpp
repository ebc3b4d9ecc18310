#include <cstddef>
#include <cstdint>

#include "vorncgianswer.h"

namespace {

// The status the connection takes: what follows the first "Status:" it
// finds in the head, to the end of that line.
QString statusTakenFrom(const QByteArray& head)
{
    const int at = head.indexOf("Status:");
    if (at < 0)
        return QStringLiteral("200 OK");
    const int from = at + 7;
    const int end = head.indexOf("\r\n", from);
    return QString::fromUtf8(head.mid(from, end < 0 ? -1 : end - from)).trimmed();
}

} // namespace

// Whatever a page's interpreter writes: the head is never longer than what
// comes before the blank line, the body is the rest or its text, a head
// without its end answers 500 and one with a status unfit for a status line
// 502, with nothing of the output, the status the connection takes is the
// one read here and always fit, and the verdict on the head is the one it
// gives again.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray output(reinterpret_cast<const char*>(data), int(size));
    const VornCgiAnswer answer = VornCgiAnswer::read(output);
    if (!answer.header.endsWith("\r\n") || answer.content != VornCgiAnswer::classify(answer.header))
        __builtin_trap();
    if (statusTakenFrom(answer.connectionHeader) != answer.status || !VornCgiAnswer::isFinalStatus(answer.status))
        __builtin_trap();
    if (answer.fault != VornCgiAnswer::Fault::None) {
        const char* status = answer.fault == VornCgiAnswer::Fault::NoHead ? "500 Internal Server Error" : "502 Bad Gateway";
        if (!answer.body.isEmpty() || answer.status != QLatin1String(status))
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
