#ifndef TYPEDARRAYINDEX_H
#define TYPEDARRAYINDEX_H

#include <QtGlobal>

class QScriptContext;
class QScriptValue;

// The integer arguments of buffers, typed arrays and DataViews, read as a
// script writer reads them: NaN and undefined are 0, a fraction drops
// toward zero, and nothing wraps modulo 2^32, so 2^32 + 1 is no 1 and -1
// no 4294967295. Callers refuse what does not fit instead.
class TypedArrayIndex
{
public:
    TypedArrayIndex() = delete;

    // The integer part of the value's number; the infinities stay.
    static double integer(const QScriptValue& value);
    // A relative index: a negative one counts back from length, and the
    // result lies within 0 … length.
    static quint32 relative(const QScriptValue& value, quint32 length);
    // Argument `index` as a relative index, or length when it is absent or
    // undefined: the end of a range.
    static quint32 relativeEnd(QScriptContext* context, int index, quint32 length);
    // Whether an integer lies within 0 … limit.
    static bool within(double index, double limit) { return index >= 0 && index <= limit; }
};

#endif
