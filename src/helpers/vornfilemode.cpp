/*
 * Reads a script's mode text by its first letter, in either case, and by whether that letter
 * stands alone: "r" only reads, "rb" reads and writes, "w" also asks to truncate and "a" to start
 * at the end.
 */
#include "vornfilemode.h"

VornFileMode VornFileMode::parse(const QString& mode)
{
    VornFileMode result;
    const QChar first = mode.isEmpty() ? QChar() : mode.at(0).toLower();
    const bool alone = mode.size() == 1;
    if (first == QLatin1Char('r') && !alone) {
        result.flags = QIODevice::ReadWrite;
        result.mustExist = false;
    } else if (first == QLatin1Char('w')) {
        result.flags = alone ? QIODevice::WriteOnly : QIODevice::ReadWrite;
        result.mustExist = false;
        result.truncate = true;
    } else if (first == QLatin1Char('a')) {
        result.flags = alone ? QIODevice::Append : QIODevice::ReadWrite;
        result.mustExist = false;
        result.toEnd = true;
    }
    result.flags |= QIODevice::Unbuffered;
    return result;
}
