#ifndef VORNJSVALUENESTING_H
#define VORNJSVALUENESTING_H

#include <QJSValue>
#include <QVector>

// How deep the arrays and objects of a QML/JS value nest, as far as a limit.
// QJSValue::toVariant converts with one call per level, as QtScript's
// conversion does, and a document may build a value of any depth. The walk
// recurses no deeper than the limit; an object met again on the way down is
// one level, as the conversion makes an empty one of it; QObjects, variants,
// dates and regular expressions are no level.
class VornJsValueNesting
{
public:
    VornJsValueNesting() = delete;

    static bool withinLimit(const QJSValue& value, int limit);

private:
    static bool hasParts(const QJSValue& value);
    // Whether the parts of `value`, on a way down `way.size()` levels
    // deep, stay within the limit.
    static bool partsWithin(const QJSValue& value, int limit, QVector<QJSValue>& way);
};

#endif
