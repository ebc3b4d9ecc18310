/*
 * Puts the typed array constructors, their prototypes, ArrayBuffer and DataView on an engine's
 * global object. installTypedArrays() first builds the shared prototype and publishes it as
 * TypedArray.prototype, then runs installTypedArrayType() for each element type, which looks that
 * prototype up through the global object and chains its own to it. The name stored on each
 * constructor is what later leads methods such as slice() back to the global constructor.
 */
#include "typedarrayinstaller.h"

#include <QScriptContext>
#include <QScriptEngine>

#include "arraybuffer.h"
#include "dataview.h"
#include "funcwrapper.h"
#include "typedarrayaccess.h"
#include "typedarrayconstructor.h"
#include "typedarrayforeach.h"
#include "typedarrayiterator.h"
#include "typedarrayloopscript.h"
#include "typedarraymethods.h"
#include "typedarraytransform.h"

using TypedArrayNames::resolved;

namespace {

// A row of the method tables: the script name, read as Latin-1, and the native function behind it.
struct Native
{
    const char* name;
    QScriptEngine::FunctionSignature function;
};

// Every property gets a function object of its own, also where several
// run one native.
void put(QScriptEngine* engine, QScriptValue& target, const Native& native, QScriptValue::PropertyFlags flags)
{
    target.setProperty(QLatin1String(native.name), engine->newFunction(native.function, 0), flags);
}

// What the prototype of each element type holds after its constructor,
// forEach and toString, in this order.
const Native kPerTypeMethods[] = {
    {"fill", TypedArrayMethods::fill},
    {"copyWithin", TypedArrayMethods::copyWithin},
    {"reverse", TypedArrayMethods::reverse},
    {"indexOf", TypedArrayMethods::indexOf},
    {"includes", TypedArrayMethods::includes},
    {"keys", typedArrayKeys},
    {"values", typedArrayValues},
    {"entries", typedArrayEntries},
    {"map", typedArrayMap},
    {"filter", typedArrayFilter},
    {"reduce", typedArrayReduce},
    {"reduceRight", typedArrayReduceRight},
};

// Reached through the prototype chain. forEach and toString are hidden there by each type's own
// versions; get, set, subarray and slice are defined here alone, so they must find the element
// type at run time.
const Native kSharedMethods[] = {
    {"forEach", typedArrayForEach},
    {"subarray", TypedArrayMethods::subarray},
    {"slice", TypedArrayMethods::slice},
    {"set", TypedArrayMethods::set},
    {"get", TypedArrayMethods::get},
    {"toString", TypedArrayMethods::toString},
};

template <typename T>
void installTypedArrayType(QScriptEngine* engine, const QString& name)
{
    const QScriptValue::PropertyFlags hidden = FuncWrapper::s_hiddenConst;
    QScriptValue global = engine->globalObject();
    QScriptValue constructor = engine->newFunction(constructTypedArray<T>, 0);
    // of and from are template instances, so their element type is fixed here and does not depend
    // on the this-object of a call.
    put(engine, constructor, {"of", typedArrayOf<T>}, FuncWrapper::s_const);
    put(engine, constructor, {"from", typedArrayFrom<T>}, FuncWrapper::s_const);

    QScriptValue prototype = engine->newObject();
    prototype.setProperty(QStringLiteral("constructor"), constructor, hidden);
    put(engine, prototype, {"forEach", typedArrayForEach<T>}, hidden);
    // A new property put with KeepExistingFlags gets the default flags, so toString stays
    // enumerable and writable, unlike its neighbours.
    put(engine, prototype, {"toString", typedArrayToString}, QScriptValue::KeepExistingFlags);
    for (const Native& method : kPerTypeMethods)
        put(engine, prototype, method, hidden);
    // TypedArray must already be on the global object, or the lookup finds no shared prototype to
    // chain to.
    prototype.setPrototype(resolved(resolved(global, QStringLiteral("TypedArray")), QStringLiteral("prototype")));

    constructor.setProperty(QStringLiteral("prototype"), prototype, hidden);
    // The cast picks a QScriptValue constructor; a size_t would be ambiguous between the number
    // types.
    constructor.setProperty(QStringLiteral("BYTES_PER_ELEMENT"), uint(sizeof(T)), hidden);
    // This must be the name the constructor is published under below: subarray() and slice() read
    // it from the source's constructor and look it up on the global object.
    constructor.setProperty(TypedArrayNames::constructorName(), name, hidden);
    global.setProperty(name, constructor, hidden);
}

void installDataView(QScriptEngine* engine)
{
    QScriptValue constructor = engine->newFunction(dataViewCtor, 0);
    // Publishing the constructor before its prototype is set works because QScriptValue copies
    // refer to the same script object.
    engine->globalObject().setProperty(QStringLiteral("DataView"), constructor, FuncWrapper::s_hiddenConst);
    QScriptValue prototype = engine->newObject();
    for (const DataViewAccessor& accessor : kDataViewAccessors)
        put(engine, prototype, {accessor.name, accessor.function}, QScriptValue::KeepExistingFlags);
    constructor.setProperty(QStringLiteral("prototype"), prototype, FuncWrapper::s_hiddenConst);
}

} // namespace

void installTypedArrays(QScriptEngine* engine)
{
    const QScriptValue::PropertyFlags hidden = FuncWrapper::s_hiddenConst;
    QScriptValue global = engine->globalObject();
    QScriptValue shared = engine->newObject();
    TypedArrayLoopScript::keepEngineFunctions(engine, shared);
    for (const Native& method : kSharedMethods)
        put(engine, shared, method, hidden);
    // Exists to carry the shared prototype; calling it raises an error.
    QScriptValue abstract = engine->newFunction(abstractTypedArrayCtor, 0);
    abstract.setProperty(QStringLiteral("prototype"), shared, hidden);
    shared.setProperty(QStringLiteral("constructor"), abstract, hidden);
    global.setProperty(QStringLiteral("TypedArray"), abstract, hidden);

    // Has to come after TypedArray is published. The tag passed to the lambda carries the element
    // type as its Type member.
    forEachElementType([engine](auto tag) {
        using T = typename decltype(tag)::Type;
        installTypedArrayType<T>(engine, QLatin1String(TypedArrayElement<T>::name()));
    });

    global.setProperty(QStringLiteral("ArrayBuffer"), engine->newFunction(arrayBufferCtor, 0), hidden);
    installDataView(engine);
}

QScriptValue abstractTypedArrayCtor(QScriptContext* context, QScriptEngine*)
{
    return context->throwError(QStringLiteral("TypedArray is abstract"));
}

QScriptValue typedArrayToString(QScriptContext* context, QScriptEngine*)
{
    // The name comes from whatever constructor the this-object reaches, without a check that it is
    // a typed array. An Int8Array gives "[TypedArray Int8Array]".
    const QScriptValue constructor = resolved(context->thisObject(), QStringLiteral("constructor"));
    const QString name = resolved(constructor, TypedArrayNames::constructorName()).toString();
    return QScriptValue(QStringLiteral("[TypedArray %1]").arg(name));
}

QString typedArrayName(QScriptEngine* engine)
{
    // callee() is the function object now running, so this suits natives whose function object
    // carries the name property, as the constructors installed above do.
    return resolved(engine->currentContext()->callee(), TypedArrayNames::constructorName()).toString();
}
