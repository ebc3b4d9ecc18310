#ifndef BIGINTEGERMETHODS_H
#define BIGINTEGERMETHODS_H

#include <QScriptValue>

class QScriptEngine;

// The script methods of a 64-bit integer type: arithmetic that wraps modulo
// 2^64, shifts by the low six bits of the count, bit operations,
// comparisons, radix text, the number or text form and the type tests.
// Every method reads its this-object and argument as V (0 when they are no
// such value) and answers with a new value.
template <typename V>
class BigIntegerMethods
{
public:
    BigIntegerMethods() = delete;

    // The type tests go on the constructor and the prototype, the rest on
    // the prototype.
    static void install(QScriptEngine* engine, QScriptValue& constructor, QScriptValue& prototype);
};

extern template class BigIntegerMethods<qlonglong>;
extern template class BigIntegerMethods<qulonglong>;

#endif
