/*
 * Builds the typed array part of an engine's global object out of native functions. The shared
 * prototype is filled first and published through TypedArray; each element type then gets a
 * constructor and a prototype that chains to the shared one, where methods its own prototype lacks
 * are found. Tables pair method names with natives, and the names written for each type are turned
 * into engine strings once. Each element type's constructor also carries its global name, which
 * toString and the constructors' error texts read back.
 */
#include "typedarrayinstaller.h"

#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptString>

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

// One table row: a property name and the native that runs under it.
struct Native
{
    const char* name;
    QScriptEngine::FunctionSignature function;
};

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
// Also the size of TypeNames::methods, so one index serves both arrays.
constexpr int kPerTypeMethodCount = int(sizeof kPerTypeMethods / sizeof kPerTypeMethods[0]);

// Reached through the prototype chain. The forEach and toString of an element type's own prototype
// hide the two listed here, and typedArrayForEach without a type argument names the dispatching
// function, not the template.
const Native kSharedMethods[] = {
    {"forEach", typedArrayForEach},
    {"subarray", TypedArrayMethods::subarray},
    {"slice", TypedArrayMethods::slice},
    {"set", TypedArrayMethods::set},
    {"get", TypedArrayMethods::get},
    {"toString", TypedArrayMethods::toString},
};

// The names every element type writes, as the engine's strings: made once,
// they spare the engine a look-up of the text at each of the ten types.
struct TypeNames
{
    explicit TypeNames(QScriptEngine* engine)
        : of(engine->toStringHandle(QStringLiteral("of")))
        , from(engine->toStringHandle(QStringLiteral("from")))
        , constructor(engine->toStringHandle(QStringLiteral("constructor")))
        , forEach(engine->toStringHandle(QStringLiteral("forEach")))
        , toString(engine->toStringHandle(QStringLiteral("toString")))
        , prototype(engine->toStringHandle(QStringLiteral("prototype")))
        , bytesPerElement(engine->toStringHandle(QStringLiteral("BYTES_PER_ELEMENT")))
        , typeName(engine->toStringHandle(TypedArrayNames::constructorName()))
    {
        // Keeps the order of kPerTypeMethods: methods[i] is the name for the function in row i.
        for (int i = 0; i < kPerTypeMethodCount; ++i)
            methods[i] = engine->toStringHandle(QLatin1String(kPerTypeMethods[i].name));
    }

    QScriptString of;
    QScriptString from;
    QScriptString constructor;
    QScriptString forEach;
    QScriptString toString;
    QScriptString prototype;
    QScriptString bytesPerElement;
    QScriptString typeName;
    QScriptString methods[kPerTypeMethodCount];
};

// Every property gets a function object of its own, also where several
// run one native.
void put(QScriptEngine* engine, QScriptValue& target, const QScriptString& name,
         QScriptEngine::FunctionSignature function, QScriptValue::PropertyFlags flags)
{
    // The 0 is the function's script-visible length, whatever number of arguments the native
    // reads.
    target.setProperty(name, engine->newFunction(function, 0), flags);
}

void put(QScriptEngine* engine, QScriptValue& target, const Native& native, QScriptValue::PropertyFlags flags)
{
    put(engine, target, engine->toStringHandle(QLatin1String(native.name)), native.function, flags);
}

// Makes the constructor and prototype of one element type. TypedArray must already be on the
// global object with its shared prototype, since the new prototype is chained to what is found
// there.
template <typename T>
void installTypedArrayType(QScriptEngine* engine, const TypeNames& names, const QString& name)
{
    const QScriptValue::PropertyFlags hidden = FuncWrapper::s_hiddenConst;
    QScriptValue global = engine->globalObject();
    QScriptValue constructor = engine->newFunction(constructTypedArray<T>, 0);
    // Both are compiled for T and construct through T's global name, so neither reads its
    // this-object.
    put(engine, constructor, names.of, typedArrayOf<T>, FuncWrapper::s_const);
    put(engine, constructor, names.from, typedArrayFrom<T>, FuncWrapper::s_const);

    QScriptValue prototype = engine->newObject();
    prototype.setProperty(names.constructor, constructor, hidden);
    put(engine, prototype, names.forEach, typedArrayForEach<T>, hidden);
    // KeepExistingFlags on a property that does not exist yet gives it the default attributes, so
    // scripts can enumerate and overwrite this one.
    put(engine, prototype, names.toString, typedArrayToString, QScriptValue::KeepExistingFlags);
    for (int i = 0; i < kPerTypeMethodCount; ++i)
        put(engine, prototype, names.methods[i], kPerTypeMethods[i].function, hidden);
    prototype.setPrototype(resolved(resolved(global, QStringLiteral("TypedArray")), QStringLiteral("prototype")));

    constructor.setProperty(names.prototype, prototype, hidden);
    // The cast selects QScriptValue's uint constructor; a size_t wider than that would be
    // ambiguous among the number constructors.
    constructor.setProperty(names.bytesPerElement, uint(sizeof(T)), hidden);
    // Read back by typedArrayToString through the object's constructor, and by typedArrayName
    // through the running callee.
    constructor.setProperty(names.typeName, name, hidden);
    global.setProperty(name, constructor, hidden);
}

// The constructor is published before its prototype is set. That works because a QScriptValue
// refers to the object and does not copy it, so the later write shows on the global one too.
void installDataView(QScriptEngine* engine)
{
    QScriptValue constructor = engine->newFunction(dataViewCtor, 0);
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
    // Stores the engine's call, apply, toString and fromCharCode as the data of the shared
    // prototype, where TypedArrayLoopScript::make looks for them. It has to happen before a script
    // can replace them.
    TypedArrayLoopScript::keepEngineFunctions(engine, shared);
    for (const Native& method : kSharedMethods)
        put(engine, shared, method, hidden);
    QScriptValue abstract = engine->newFunction(abstractTypedArrayCtor, 0);
    abstract.setProperty(QStringLiteral("prototype"), shared, hidden);
    shared.setProperty(QStringLiteral("constructor"), abstract, hidden);
    // Must come before the loop over the element types, which looks up TypedArray.prototype by
    // name.
    global.setProperty(QStringLiteral("TypedArray"), abstract, hidden);

    const TypeNames names(engine);
    // The tag only carries the element type; its value is not used.
    forEachElementType([engine, &names](auto tag) {
        using T = typename decltype(tag)::Type;
        installTypedArrayType<T>(engine, names, QLatin1String(TypedArrayElement<T>::name()));
    });

    // TypedArrayLayout::makeBuffer finds this constructor by name and gives its prototype to the
    // buffers it makes.
    global.setProperty(QStringLiteral("ArrayBuffer"), engine->newFunction(arrayBufferCtor, 0), hidden);
    installDataView(engine);
}

QScriptValue abstractTypedArrayCtor(QScriptContext* context, QScriptEngine*)
{
    return context->throwError(QStringLiteral("TypedArray is abstract"));
}

QScriptValue typedArrayToString(QScriptContext* context, QScriptEngine*)
{
    // Only the constructor is asked, not a view, so an element type's prototype object, which has
    // its own constructor property, is named as well.
    const QScriptValue constructor = resolved(context->thisObject(), QStringLiteral("constructor"));
    const QString name = resolved(constructor, TypedArrayNames::constructorName()).toString();
    return QScriptValue(QStringLiteral("[TypedArray %1]").arg(name));
}

QString typedArrayName(QScriptEngine* engine)
{
    // Depends on the context that is current: it names a type only while that type's constructor
    // is the native running, not from inside a function it has called through the engine.
    return resolved(engine->currentContext()->callee(), TypedArrayNames::constructorName()).toString();
}
