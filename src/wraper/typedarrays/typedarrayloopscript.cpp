#include "typedarrayloopscript.h"

#include <QScriptEngine>

#include "typedarraynames.h"

using TypedArrayNames::resolved;

namespace {

// ECMAScript 5 as the engine speaks it. call, apply and fromCharCode are
// the engine's own, taken before any script ran: a callback is called
// through call only while it is still what the callback reaches, so a
// script that replaces it meets the native loop instead, and results are
// packed into text only while apply is the engine's. The state, this of
// each step, holds the elements and the results, so that a backtrace
// through a step shows the callback, its this, the first index and the
// array; it and the arrays are the natives' own or new ones, so no
// property a script put on a prototype takes part.
const char kSource[] = R"((function (engine) {
    var call = engine.call;
    var apply = engine.apply;
    var fromCharCode = engine.fromCharCode;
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
            var kind = this.kind;
            var out = this.out;
            var codes = [];
            var n = elements.length;
            for (var k = 0; k < n; ++k) {
                if (callback.call !== call)
                    break;
                var result = callback.call(self, elements[k], first + k, array);
                if (kind === 2) {
                    out[k] = +result;
                } else if (kind === 1) {
                    var bits = +result | 0;
                    codes[2 * k] = bits & 65535;
                    codes[2 * k + 1] = bits >>> 16;
                } else {
                    codes[k] = result ? 1 : 0;
                }
                if (this.written) {
                    ++k;
                    break;
                }
            }
            this.codes = codes;
            this.packed = fromCharCode.apply === apply ? fromCharCode.apply(null, codes) : undefined;
            return k;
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

void TypedArrayLoopScript::keepEngineFunctions(QScriptEngine* engine, QScriptValue& sharedPrototype)
{
    const QScriptValue global = engine->globalObject();
    const QScriptValue functions = resolved(resolved(global, QStringLiteral("Function")), QStringLiteral("prototype"));
    QScriptValue kept = engine->newObject();
    kept.setProperty(QStringLiteral("call"), resolved(functions, QStringLiteral("call")));
    kept.setProperty(QStringLiteral("apply"), resolved(functions, QStringLiteral("apply")));
    kept.setProperty(QStringLiteral("fromCharCode"),
                     resolved(resolved(global, QStringLiteral("String")), QStringLiteral("fromCharCode")));
    sharedPrototype.setData(kept);
}

QScriptValue TypedArrayLoopScript::make(QScriptEngine* engine)
{
    const QScriptValue typedArray = resolved(engine->globalObject(), QStringLiteral("TypedArray"));
    const QScriptValue kept = resolved(typedArray, QStringLiteral("prototype")).data();
    engine->pushContext();
    QScriptValue maker = engine->evaluate(QString::fromLatin1(kSource), QStringLiteral("typed array callbacks"));
    engine->popContext();
    return maker.call(QScriptValue(), QScriptValueList{kept});
}
