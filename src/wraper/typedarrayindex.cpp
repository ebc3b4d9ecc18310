/*
 * Converts a script value to a whole number, cutting towards zero: -2.9 gives -2, NaN gives 0.
 */
#include "typedarrayindex.h"

#include <QScriptValue>
#include <cmath>

double TypedArrayIndex::integer(const QScriptValue& value)
{
    const double x = value.toNumber();
    return std::isnan(x) ? 0 : std::trunc(x);
}
