/*
 * Makes the iterator objects behind keys(), values() and entries(). The this-object's element type
 * selects a template, which creates a script object holding a native state and a next function
 * compiled for the same type. Each call of next finds the state through its this-object, reads the
 * array at the stored index and moves the index on. No elements are copied, so a change made
 * during the iteration shows in the elements still to come.
 */
#include "typedarrayiterator.h"

#include <QScriptContext>
#include <QScriptEngine>

#include "typedarrayelement.h"
#include "typedarrayiteratorstate.h"

using TypedArrayNames::resolved;

namespace {

// The property that ties an iterator to its state; the maker and next must use the same name.
QString stateName()
{
    return QStringLiteral("__iterator_state__");
}

QScriptValue result(QScriptEngine* engine, bool done, const QScriptValue& value)
{
    QScriptValue object = engine->newObject();
    object.setProperty(QStringLiteral("done"), done);
    object.setProperty(QStringLiteral("value"), value);
    return object;
}

template <typename T>
QScriptValue typedArrayIteratorNext(QScriptContext* context, QScriptEngine* engine)
{
    // A this-object without a state of this element type ends as a null pointer here and is
    // answered as a finished iteration.
    QObject* native = resolved(context->thisObject(), stateName()).toQObject();
    auto* state = dynamic_cast<TypedArrayIteratorState<T>*>(native);
    TypedArray<T>* array = state ? state->array.data() : nullptr;
    // The length is read at each call. The index stays where it is at the end, so asking again
    // does not move it.
    if (!array || state->index >= array->length)
        return result(engine, true, undefinedValue());
    const quint32 index = state->index;
    QScriptValue value;
    switch (state->kind) {
    case IterationKind::Keys:
        value = QScriptValue(index);
        break;
    case IterationKind::Values:
        value = TypedArrayElement<T>::toScript(engine, array->at(index));
        break;
    case IterationKind::Entries:
        value = engine->newArray(2);
        value.setProperty(0, QScriptValue(index));
        value.setProperty(1, TypedArrayElement<T>::toScript(engine, array->at(index)));
        break;
    }
    // Moves on after the value is built: with length 2, the calls give index 0, index 1, then
    // done.
    ++state->index;
    return result(engine, false, value);
}

// The hook is looked for anew for each iterator, so a Symbol defined later
// applies to the iterators made after it.
void addSymbolIterator(QScriptEngine* engine, QScriptValue& iterator)
{
    const QScriptValue symbol = resolved(engine->globalObject(), QStringLiteral("Symbol"));
    if (!symbol.isObject())
        return;
    const QScriptValue key = resolved(symbol, QStringLiteral("iterator"));
    if (key.isValid())
        iterator.setProperty(key.toString(), iterator.property(QStringLiteral("next")));
}

template <typename T>
QScriptValue newTypedArrayIterator(QScriptContext* context, QScriptEngine* engine, IterationKind kind)
{
    TypedArray<T>* array = thisTypedArray<T>(context);
    if (!array)
        return undefinedValue();
    auto* state = new TypedArrayIteratorState<T>(array, kind);
    QScriptValue iterator = engine->newObject();
    // ScriptOwnership leaves deleting the state to the engine's garbage collector, once nothing
    // refers to its wrapper.
    iterator.setProperty(stateName(), engine->newQObject(state, QScriptEngine::ScriptOwnership));
    iterator.setProperty(QStringLiteral("next"), engine->newFunction(typedArrayIteratorNext<T>, 0));
    addSymbolIterator(engine, iterator);
    return iterator;
}

QScriptValue iteratorOf(QScriptContext* context, QScriptEngine* engine, IterationKind kind)
{
    return withThisTypedArray(context, undefinedValue(), [&](auto* view) {
        using View = std::remove_pointer_t<decltype(view)>;
        // The view only supplies the element type; the template fetches the array from the context
        // again.
        return newTypedArrayIterator<typename View::Element>(context, engine, kind);
    });
}

} // namespace

QScriptValue typedArrayKeys(QScriptContext* context, QScriptEngine* engine)
{
    return iteratorOf(context, engine, IterationKind::Keys);
}

QScriptValue typedArrayValues(QScriptContext* context, QScriptEngine* engine)
{
    return iteratorOf(context, engine, IterationKind::Values);
}

QScriptValue typedArrayEntries(QScriptContext* context, QScriptEngine* engine)
{
    return iteratorOf(context, engine, IterationKind::Entries);
}
