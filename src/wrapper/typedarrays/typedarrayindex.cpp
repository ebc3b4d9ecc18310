/*
 * Turns script values into whole numbers, kept as doubles until they are clamped into 0 … length.
 */
#include "typedarrayindex.h"

#include <QScriptContext>
#include <QScriptValue>
#include <cmath>

double TypedArrayIndex::integer(const QScriptValue& value)
{
    const double x = value.toNumber();
    return std::isnan(x) ? 0 : std::trunc(x);
}

quint32 TypedArrayIndex::relative(const QScriptValue& value, quint32 length)
{
    // With length 10, -3 gives 7, -12 gives 0 and 12 gives 10; clamping first keeps the casts in
    // range.
    const double k = integer(value);
    if (k < 0)
        return k + length > 0 ? quint32(k + length) : 0;
    return k < length ? quint32(k) : length;
}

quint32 TypedArrayIndex::relativeEnd(QScriptContext* context, int index, quint32 length)
{
    const QScriptValue end = context->argument(index);
    if (context->argumentCount() <= index || end.isUndefined())
        return length;
    return relative(end, length);
}
