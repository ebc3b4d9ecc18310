#include "typedarrayloopscript.h"

#include <QScriptEngine>

#include "typedarraynames.h"

using TypedArrayNames::resolved;

namespace {

// ECMAScript 5 as the engine speaks it. `call` is the engine's own
// Function.prototype.call, taken before any script ran: a callback is
// called through it only while it is still what the callback reaches, so
// a script that replaces it meets the native loop instead. The state, this
// of each step, holds the elements and the results, so that a backtrace
// through a step shows the callback, its this, the first index and the
// array; it and the arrays are the natives' own objects, so no property a
// script put on a prototype takes part.
const char kSource[] = R"((function (call) {
    return {
        forEach: function forEach(callback, self, first, array) {
            var elements = this.elements;
            var n = elements.length;
            for (var k = 0; k < n; ++k) {
                if (callback.call !== call)
                    return k;
                callback.call(self, elements[k], first + k, array);
                if (this.written)
                    return k + 1;
            }
            return n;
        },
        collect: function collect(callback, self, first, array) {
            var elements = this.elements;
            var out = this.out;
            var numbers = this.numbers;
            var n = elements.length;
            for (var k = 0; k < n; ++k) {
                if (callback.call !== call)
                    return k;
                var result = callback.call(self, elements[k], first + k, array);
                out[k] = numbers ? +result : !!result;
                if (this.written)
                    return k + 1;
            }
            return n;
        },
        reduce: function reduce(callback, self, first, array) {
            var elements = this.elements;
            var n = elements.length;
            var accumulator = this.accumulator;
            for (var k = 0; k < n; ++k) {
                if (callback.call !== call)
                    break;
                accumulator = callback.call(self, accumulator, elements[k], first + k, array);
                if (this.written) {
                    ++k;
                    break;
                }
            }
            this.accumulator = accumulator;
            return k;
        },
        reduceRight: function reduceRight(callback, self, first, array) {
            var elements = this.elements;
            var n = elements.length;
            var accumulator = this.accumulator;
            for (var k = n - 1; k >= 0; --k) {
                if (callback.call !== call)
                    break;
                accumulator = callback.call(self, accumulator, elements[k], first + k, array);
                if (this.written) {
                    --k;
                    break;
                }
            }
            this.accumulator = accumulator;
            return n - 1 - k;
        }
    };
}))";

} // namespace

void TypedArrayLoopScript::keepEngineCall(QScriptEngine* engine, QScriptValue& sharedPrototype)
{
    const QScriptValue function = resolved(engine->globalObject(), QStringLiteral("Function"));
    sharedPrototype.setData(resolved(resolved(function, QStringLiteral("prototype")), QStringLiteral("call")));
}

QScriptValue TypedArrayLoopScript::make(QScriptEngine* engine)
{
    const QScriptValue typedArray = resolved(engine->globalObject(), QStringLiteral("TypedArray"));
    const QScriptValue call = resolved(typedArray, QStringLiteral("prototype")).data();
    engine->pushContext();
    QScriptValue maker = engine->evaluate(QString::fromLatin1(kSource), QStringLiteral("typed array callbacks"));
    engine->popContext();
    return maker.call(QScriptValue(), QScriptValueList{call});
}
