/*
 * Feeds each fuzzer input to the KKM frame code twice, once as a received line and once as a plain
 * body. A broken property traps, which ends the process so that the fuzzer keeps the input.
 */
#include <cstddef>
#include <cstdint>

#include "vornkkmframe.h"

namespace {

constexpr char kEscape = char(0x9F);

// What unstuffing took must stuff back to the bytes it came from, and a
// stuffed body must unstuff whole to itself.
void checkUnstuffed(const QByteArray& line)
{
    QByteArray body;
    const VornKkmFrame::Unstuffed state = VornKkmFrame::unstuff(line, 1, &body);
    const QByteArray stuffed = VornKkmFrame::stuffed(body);
    if (state == VornKkmFrame::Unstuffed::Whole && stuffed != line.mid(1))
        __builtin_trap();
    // Incomplete means the line ended on a lone escape, which the body does not contain, so it is
    // added back before comparing.
    if (state == VornKkmFrame::Unstuffed::Incomplete && stuffed + kEscape != line.mid(1))
        __builtin_trap();
    // The body holds only what was unstuffed before the fault.
    if (state == VornKkmFrame::Unstuffed::Malformed && !line.mid(1).startsWith(stuffed))
        __builtin_trap();
}

void checkRoundTrip(const QByteArray& body)
{
    QByteArray back;
    const QByteArray line = VornKkmFrame::kStart + VornKkmFrame::stuffed(body);
    if (VornKkmFrame::unstuff(line, 1, &back) != VornKkmFrame::Unstuffed::Whole || back != body)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    checkUnstuffed(input);
    checkRoundTrip(input);
    return 0;
}
