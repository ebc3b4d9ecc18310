#ifndef VORNVALUENESTING_H
#define VORNVALUENESTING_H

#include <QScriptValue>
#include <QString>
#include <QVariant>

class QScriptContext;

// How deep the arrays and objects of a script value nest, found without
// recursion. QtScript converts a value to a variant (every host method that
// takes a QVariant) with one native call per level, and the host's stack
// holds some tens of thousands: a value nested deeper than the limit is
// refused before it is converted. The walk goes where the conversion goes:
// array elements and own enumerable properties, an object met again on the
// way down ends that way as it ends the conversion's; QObject wrappers, dates,
// regular expressions, variants and objects of host classes that hold a
// variant (ByteArray, QDir …) are one level.
class VornValueNesting
{
public:
    // Far above what a document or a request body needs, far below what
    // the stack of any thread holds.
    static constexpr int kMaxDepth = 256;

    // The deepest level, at most limit + 1: the walk ends once the value is
    // known to pass the limit. A value without arrays or objects is 0 deep.
    static int depth(const QScriptValue& value, int limit = kMaxDepth);
    static bool withinLimit(const QScriptValue& value, int limit = kMaxDepth)
    {
        return depth(value, limit) <= limit;
    }
    static bool argumentsWithinLimit(const QScriptContext* context, int limit = kMaxDepth);
    // The variant the engine converts the value to, for callers that look
    // only at its type (a text, a URL, an object): an array or object with
    // parts stands for an empty list or map, so nothing is walked.
    static QVariant shallowVariant(const QScriptValue& value);
    // Whether JSON.parse makes of the text a value within the limit, found
    // by VornJsonNesting's scan.
    static bool jsonWithinLimit(const QString& json, int limit = kMaxDepth);

    // "значение вложено глубже 256 уровней"
    static QString refusalText(int limit = kMaxDepth);
    // Throws the refusal as a RangeError in the script that called.
    static QScriptValue throwRefusal(QScriptContext* context, int limit = kMaxDepth);
    // The value converted as the engine converts it, into *variant; one
    // nested deeper than the limit is left unconverted, *variant untouched,
    // and refused in `context` with the RangeError: false.
    static bool convertWithin(const QScriptValue& value, QVariant* variant, QScriptContext* context);
};

#endif
