/*
 * Walks a script value depth first and keeps the containers between the root and the current one
 * in a list, which serves both as the depth counter and as the cycle check.
 */
#include "vornjsvaluenesting.h"

#include <QJSValueIterator>

#include <algorithm>

bool VornJsValueNesting::withinLimit(const QJSValue& value, int limit)
{
    if (!hasParts(value))
        return true;
    QVector<QJSValue> way;
    return partsWithin(value, limit, way);
}

bool VornJsValueNesting::hasParts(const QJSValue& value)
{
    return value.isObject() && !value.isQObject() && !value.isVariant() && !value.isDate() && !value.isRegExp();
}

bool VornJsValueNesting::partsWithin(const QJSValue& value, int limit, QVector<QJSValue>& way)
{
    // With a limit of 2, [[1]] passes and [[[1]]] fails.
    if (way.size() >= limit)
        return false;
    // Compares with the containers above only, so a cycle ends here while an object shared by two
    // siblings is walked twice.
    const bool again = std::any_of(way.cbegin(), way.cend(), [&](const QJSValue& on) { return on.strictlyEquals(value); });
    if (again)
        return true;
    way.append(value);
    bool within = true;
    for (QJSValueIterator it(value); within && it.hasNext();) {
        it.next();
        const QJSValue part = it.value();
        within = !hasParts(part) || partsWithin(part, limit, way);
    }
    way.removeLast();
    return within;
}
