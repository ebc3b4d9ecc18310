/*
 * Decodes arbitrary bytes as UTF-8, parses them as a client command, and traps when the result
 * breaks the bounds of its kind.
 */
#include <QString>

#include <cstddef>
#include <cstdint>

#include "vornkepcommand.h"

// A client's text: whatever it is, a command stays within its bounds.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const VornKepCommand command = VornKepCommand::parse(text);
    switch (command.kind) {
    case VornKepCommand::Interval:
        if (command.intervalMs < VornKepCommand::minIntervalMs || command.intervalMs > VornKepCommand::maxIntervalMs
            || !text.startsWith(QLatin1String("ims ")))
            __builtin_trap();
        break;
    case VornKepCommand::Snapshot:
        if (text != QLatin1String("buf") && text != QLatin1String("csv"))
            __builtin_trap();
        break;
    case VornKepCommand::Unknown:
        // Rejected text must leave nothing behind: a caller that forgot to check the kind would
        // still find interval 0 and no word.
        if (command.intervalMs != 0 || !command.word.isEmpty())
            __builtin_trap();
        break;
    }
    return 0;
}
