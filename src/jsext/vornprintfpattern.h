#ifndef VORNPRINTFPATTERN_H
#define VORNPRINTFPATTERN_H

#include <QByteArray>

// What a printf-style format asks of the one argument it may be given. A
// format is usable only with exactly one conversion, of an integer or a
// floating kind, whose width and precision are written out (no "*"), so
// that formatting never reads an argument that was not passed.
class VornPrintfPattern
{
public:
    enum class Argument {
        Unusable,
        // d i o u x X c, without or with the h and hh modifiers.
        Int,
        // The same with l, ll, j, z, t or q: a 64-bit integer on this platform.
        LongLong,
        // e E f F g G, without a modifier or with l.
        Double,
    };

    static Argument parse(const QByteArray& format);
};

#endif
