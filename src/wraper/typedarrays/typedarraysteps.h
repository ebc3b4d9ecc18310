#ifndef TYPEDARRAYSTEPS_H
#define TYPEDARRAYSTEPS_H

#include <QScriptEngine>
#include <QScriptValue>
#include <QVariantList>

#include "arraybufferwatch.h"
#include "typedarray.h"
#include "typedarrayclass.h"
#include "typedarrayelement.h"

// The callback loop of forEach, map, filter and the reductions, run by a
// function of TypedArrayLoopScript over elements read ahead in chunks. The
// buffer is watched meanwhile: a write into it ends the chunk after the
// callback that made it, and the caller goes on element by element from
// there, so that every element is still read when its turn comes.
template <typename T>
class TypedArraySteps
{
public:
    // The 64-bit types hand their callbacks objects or text made per
    // element, and read results through the BigInt conversions.
    static constexpr bool applies = !TypedArrayElement<T>::isBig;

    // self is the callbacks' this: an object, or the global object for any
    // other value, as a call from native code makes it.
    TypedArraySteps(QScriptEngine* engine, TypedArray<T>* view, const QScriptValue& array, const QScriptValue& self,
                    const char* step);

    // Runs the step chunk after chunk over the elements from `next` up to
    // the end, or down from below `end` to 0, until it took them all, a
    // callback wrote into the buffer or the step stopped short; next and
    // end say where it stopped. False on an exception, which stays pending.
    bool runUp(const QScriptValue& callback, quint32& next);
    bool runDown(const QScriptValue& callback, quint32& end);
    // The same for a step that leaves a result per element: after each
    // chunk took(first, count, results) gets those of the `count` elements
    // it took first in results, which may hold more.
    template <typename Took>
    bool runUpWithResults(const QScriptValue& callback, quint32& next, Took took);

    QScriptValue& state() { return m_state; }

private:
    // Large enough that the call into the script is a small part of a
    // chunk, small enough that the elements read ahead stay in the cache.
    static constexpr quint32 kChunk = 256;

    template <typename Took>
    bool runUpFrom(const QScriptValue& callback, quint32& next, Took took);
    // Runs the step over `count` elements from first and sets done to the
    // number it took; false on an exception.
    bool run(const QScriptValue& callback, quint32 first, quint32 count, quint32& done);
    QScriptValue elements(quint32 first, quint32 count);

    QScriptEngine* const m_engine;
    TypedArray<T>* const m_view;
    const QScriptValue m_array;
    const QScriptValue m_self;
    QScriptValue m_step;
    QScriptValue m_state;
    ArrayBufferWatch m_watch;
    QVariantList m_elements;
};

// The state has no prototype, so no property a script put on Object's
// prototype answers for "written" or "accumulator".
inline QScriptValue newStepState(QScriptEngine* engine)
{
    QScriptValue state = engine->newObject();
    state.setPrototype(QScriptValue(QScriptValue::NullValue));
    return state;
}

template <typename T>
TypedArraySteps<T>::TypedArraySteps(QScriptEngine* engine, TypedArray<T>* view, const QScriptValue& array,
                                    const QScriptValue& self, const char* step)
    : m_engine(engine)
    , m_view(view)
    , m_array(array)
    , m_self(self.isObject() ? self : engine->globalObject())
    , m_step(TypedArrayClass<T>::forEngine(engine)->loopScript().property(QLatin1String(step)))
    , m_state(newStepState(engine))
    , m_watch(view->buffer, m_state)
{
}

template <typename T>
bool TypedArraySteps<T>::runUp(const QScriptValue& callback, quint32& next)
{
    return runUpFrom(callback, next, [](quint32, quint32) {});
}

template <typename T>
template <typename Took>
bool TypedArraySteps<T>::runUpWithResults(const QScriptValue& callback, quint32& next, Took took)
{
    const QScriptValue out = m_engine->newArray(kChunk);
    m_state.setProperty(QStringLiteral("out"), out);
    return runUpFrom(callback, next, [&](quint32 first, quint32 count) {
        const QVariantList results = out.toVariant().toList();
        took(first, qMin(count, quint32(results.size())), results);
    });
}

template <typename T>
template <typename Took>
bool TypedArraySteps<T>::runUpFrom(const QScriptValue& callback, quint32& next, Took took)
{
    quint32 done = 0;
    for (quint32 count = 0; next < m_view->length && done == count && !m_watch.written(); next += done) {
        count = qMin(kChunk, m_view->length - next);
        if (!run(callback, next, count, done))
            return false;
        took(next, done);
    }
    return true;
}

template <typename T>
bool TypedArraySteps<T>::runDown(const QScriptValue& callback, quint32& end)
{
    quint32 done = 0;
    for (quint32 count = 0; end > 0 && done == count && !m_watch.written(); end -= done) {
        count = qMin(kChunk, end);
        if (!run(callback, end - count, count, done))
            return false;
    }
    return true;
}

template <typename T>
bool TypedArraySteps<T>::run(const QScriptValue& callback, quint32 first, quint32 count, quint32& done)
{
    m_state.setProperty(QStringLiteral("elements"), elements(first, count));
    const QScriptValue taken = m_step.call(m_state, QScriptValueList{callback, m_self, QScriptValue(first), m_array});
    done = qMin(taken.toUInt32(), count);
    return !m_engine->hasUncaughtException();
}

// One list of doubles serves every chunk but the last, so its nodes are
// made once and each chunk only sets their values.
template <typename T>
QScriptValue TypedArraySteps<T>::elements(quint32 first, quint32 count)
{
    if (quint32(m_elements.size()) != count) {
        m_elements.clear();
        m_elements.reserve(int(count));
        for (quint32 k = 0; k < count; ++k)
            m_elements.append(QVariant(0.0));
    }
    const char* bytes = m_view->elements();
    for (quint32 k = 0; k < count; ++k) {
        // A double lies inside its variant, unshared: written in place.
        *static_cast<double*>(const_cast<void*>(m_elements.at(int(k)).constData())) =
            double(TypedArray<T>::load(bytes, first + k));
    }
    return m_engine->toScriptValue(m_elements);
}

#endif
