#include "typedarrayloopscript.h"

#include <QScriptEngine>

#include "typedarraynames.h"

using TypedArrayNames::resolved;

namespace {

// ECMAScript 5 as the engine speaks it. `call` is the engine's own
// Function.prototype.call, taken before any script ran: a callback is
// called through it only while it is still what the callback reaches, so
// a script that replaces it meets the native loop instead. Elements,
// results and the state are the natives' own objects, so no property a
// script put on a prototype takes part.
const char kSource[] = R"((function (call) {
    return {
        forEach: function (callback, self, elements, first, array, state) {
            var n = elements.length;
            for (var k = 0; k < n; ++k) {
                if (callback.call !== call)
                    return k;
                callback.call(self, elements[k], first + k, array);
                if (state.written)
                    return k + 1;
            }
            return n;
        },
        collect: function (callback, self, elements, first, array, state, out) {
            var n = elements.length;
            for (var k = 0; k < n; ++k) {
                if (callback.call !== call)
                    return k;
                var result = callback.call(self, elements[k], first + k, array);
                out[k] = state.numbers ? +result : !!result;
                if (state.written)
                    return k + 1;
            }
            return n;
        },
        reduce: function (callback, self, elements, first, array, state) {
            var n = elements.length;
            var accumulator = state.accumulator;
            for (var k = 0; k < n; ++k) {
                if (callback.call !== call)
                    break;
                accumulator = callback.call(self, accumulator, elements[k], first + k, array);
                if (state.written) {
                    ++k;
                    break;
                }
            }
            state.accumulator = accumulator;
            return k;
        },
        reduceRight: function (callback, self, elements, first, array, state) {
            var n = elements.length;
            var accumulator = state.accumulator;
            for (var k = n - 1; k >= 0; --k) {
                if (callback.call !== call)
                    break;
                accumulator = callback.call(self, accumulator, elements[k], first + k, array);
                if (state.written) {
                    --k;
                    break;
                }
            }
            state.accumulator = accumulator;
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
    QScriptValue maker = engine->evaluate(QString::fromLatin1(kSource));
    engine->popContext();
    return maker.call(QScriptValue(), QScriptValueList{call});
}
