#include <cstddef>
#include <cstdint>

#include "vornkepmaskcheck.h"

namespace {

void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// The stream as a socket's buffer takes it, in pieces of `piece` bytes:
// what did not pass waits for the next piece.
VornKepMaskCheck::Step run(const char* data, qint64 size, qint64 piece)
{
    VornKepMaskCheck::Step total;
    for (qint64 held = 0; held < size;) {
        held = qMin(size, held + piece);
        const VornKepMaskCheck::Step step = VornKepMaskCheck::check(data + total.passable, held - total.passable,
                                                                    total.payloadLeft);
        check(step.passable >= 0 && step.passable <= held - total.passable);
        total.passable += step.passable;
        total.payloadLeft = step.payloadLeft;
        if (step.unmasked) {
            total.unmasked = true;
            break;
        }
    }
    return total;
}

} // namespace

// A client's bytes, whatever they are: pieces do not change what passes,
// and nothing past an unmasked header does.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const char* stream = reinterpret_cast<const char*>(data) + 1;
    const qint64 length = qint64(size - 1);
    const VornKepMaskCheck::Step whole = run(stream, length, qMax<qint64>(length, 1));
    const VornKepMaskCheck::Step pieces = run(stream, length, data[0] % 17 + 1);
    check(whole.unmasked == pieces.unmasked && whole.passable == pieces.passable);
    check(!whole.unmasked || whole.passable + 2 <= length);
    return 0;
}
