/*
 * Walks a printf-style format once and reports which type of argument its single conversion reads,
 * so that a caller can make the matching variadic call. parse() steps over flags, width and
 * precision, lengthAt() consumes the length modifier, and argumentOf() maps modifier and letter to
 * a result. No conversion, a second one or a cut-off one ends as Unusable.
 */
#include "vornprintfpattern.h"

namespace {

bool isFlag(char c)
{
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0' || c == '\'';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

enum class Length { None, Short, Long, LongDouble };

Length lengthAt(const QByteArray& format, int& i)
{
    // An index past the end reads as '\0', which matches no modifier, so a format ending in "%" or
    // "%h" stays within bounds.
    const auto at = [&format](int index) { return index < format.size() ? format.at(index) : '\0'; };
    const char c = at(i);
    if (c == 'h') {
        i += at(i + 1) == 'h' ? 2 : 1;
        return Length::Short;
    }
    if (c == 'l') {
        i += at(i + 1) == 'l' ? 2 : 1;
        return Length::Long;
    }
    if (c == 'j' || c == 'z' || c == 't' || c == 'q') {
        ++i;
        return Length::Long;
    }
    if (c == 'L') {
        ++i;
        return Length::LongDouble;
    }
    return Length::None;
}

VornPrintfPattern::Argument argumentOf(char conversion, Length length)
{
    using Argument = VornPrintfPattern::Argument;
    switch (conversion) {
    case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'c':
        if (length == Length::LongDouble)
            return Argument::Unusable;
        // Short gives Int too, since a variadic call promotes short and char to int.
        return length == Length::Long ? Argument::LongLong : Argument::Int;
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G':
        return length == Length::None || length == Length::Long ? Argument::Double : Argument::Unusable;
    default:
        return Argument::Unusable;
    }
}

} // namespace

VornPrintfPattern::Argument VornPrintfPattern::parse(const QByteArray& format)
{
    Argument found = Argument::Unusable;
    int conversions = 0;
    for (int i = 0; i < format.size(); ++i) {
        if (format.at(i) != '%')
            continue;
        if (++i < format.size() && format.at(i) == '%')
            continue;
        while (i < format.size() && isFlag(format.at(i)))
            ++i;
        while (i < format.size() && isDigit(format.at(i)))
            ++i;
        if (i < format.size() && format.at(i) == '.') {
            ++i;
            while (i < format.size() && isDigit(format.at(i)))
                ++i;
        }
        // Neither digit loop takes a "*", so it arrives at argumentOf() as the conversion letter
        // and is refused. "%-8.3lx" passes "-", "8", ".3" and "l", and its "x" then gives
        // LongLong.
        const Length length = lengthAt(format, i);
        if (i >= format.size())
            return Argument::Unusable;
        found = argumentOf(format.at(i), length);
        if (found == Argument::Unusable || ++conversions > 1)
            return Argument::Unusable;
    }
    return found;
}
