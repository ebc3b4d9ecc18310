/*
 * Reads a client's text into a command by exact comparison and bounded number parsing; a failed
 * check leaves the default Unknown kind with interval 0.
 */
#include "vornkepcommand.h"

namespace {

const QLatin1String intervalPrefix("ims ");

// Digits only: no sign, blank or base prefix slips past the bounds.
bool readDecimal(const QStringRef& digits, int* value)
{
    // Five digits keep the number at 99999 or less, so the int can't overflow below.
    if (digits.isEmpty() || digits.size() > 5)
        return false;
    int number = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        number = number * 10 + (c.unicode() - '0');
    }
    *value = number;
    return true;
}

} // namespace

VornKepCommand VornKepCommand::parse(const QString& text)
{
    VornKepCommand command;
    if (text == QLatin1String("buf") || text == QLatin1String("csv")) {
        command.kind = Snapshot;
        command.word = text;
        return command;
    }
    int ms = 0;
    if (text.startsWith(intervalPrefix) && readDecimal(text.midRef(intervalPrefix.size()), &ms)
        && ms >= minIntervalMs && ms <= maxIntervalMs) {
        // "ims 250" gives 250, while "ims 1" stays Unknown; the upper bound of 60000 fits quint16.
        command.kind = Interval;
        command.intervalMs = quint16(ms);
    }
    return command;
}
