#ifndef TYPEDARRAYSTEPS_H
#define TYPEDARRAYSTEPS_H

#include <QScriptEngine>
#include <QScriptValue>
#include <QString>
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
    // Whether a loop of `callback` over `length` elements takes the steps,
    // those of collect (map, filter) where `collects`: not for the 64-bit
    // types, which hand their callbacks objects or text made per element
    // and read results through the BigInt conversions, nor for a short
    // array, on which the steps' set-up costs more than the native loop
    // they spare, nor for a callback whose call is an accessor, which the
    // steps' reads of it would run.
    static bool pays(quint32 length, bool collects, const QScriptValue& callback)
    {
        return !TypedArrayElement<T>::isBig && length >= (collects ? kShortestCollect : kShortest)
               && !(callback.propertyFlags(QStringLiteral("call")) & QScriptValue::PropertyGetter);
    }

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
    // What collect leaves per element: the callback's verdict, its number
    // as ToInt32 makes it, which keeps the low 32 bits an integer element
    // stores, or the number itself.
    enum class Results { Verdicts = 0, Integers = 1, Numbers = 2 };
    // runUp for collect: took(index, result) gets each result in order, a
    // verdict as 0 or 1.
    template <typename Took>
    bool runUpWithResults(const QScriptValue& callback, quint32& next, Results kind, Took took);

    QScriptValue& state() { return m_state; }

private:
    // Measured: 64 paid the call into the script about 10 % more per
    // element, 1024 more for a list whose nodes lie far apart.
    static constexpr quint32 kChunk = 256;
    // Measured in instructions per element: at 16 elements every native
    // loop costs less than the steps, at 32 forEach's and the reductions'
    // more, at 64 map's too.
    static constexpr quint32 kShortest = 32;
    static constexpr quint32 kShortestCollect = 64;

    template <typename Took>
    bool runUpFrom(const QScriptValue& callback, quint32& next, Took took);
    // Numbers reach native code as int where they are whole and fit, else
    // as double: read without the variant's conversions.
    static double numberIn(const QVariant& value);
    // The code units collect packed into text, or left in its array where
    // it could not pack them.
    static QString codeUnitsIn(const QScriptValue& state);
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
// prototype answers for one of its names.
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
bool TypedArraySteps<T>::runUpWithResults(const QScriptValue& callback, quint32& next, Results kind, Took took)
{
    const QScriptValue out = kind == Results::Numbers ? m_engine->newArray(kChunk) : QScriptValue();
    m_state.setProperty(QStringLiteral("kind"), int(kind));
    m_state.setProperty(QStringLiteral("out"), out);
    return runUpFrom(callback, next, [&](quint32 first, quint32 count) {
        if (kind == Results::Numbers) {
            const QVariantList numbers = out.toVariant().toList();
            for (quint32 k = 0; k < count && k < quint32(numbers.size()); ++k)
                took(first + k, numberIn(numbers.at(int(k))));
            return;
        }
        const QString codes = codeUnitsIn(m_state);
        const ushort* units = codes.utf16();
        const quint32 width = kind == Results::Integers ? 2 : 1;
        for (quint32 k = 0; k < count && (k + 1) * width <= quint32(codes.size()); ++k, units += width)
            took(first + k, width == 2 ? double(qint32(units[0] | quint32(units[1]) << 16)) : double(units[0]));
    });
}

template <typename T>
double TypedArraySteps<T>::numberIn(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::Int:
        return *static_cast<const int*>(value.constData());
    case QMetaType::Double:
        return *static_cast<const double*>(value.constData());
    default:
        return value.toDouble();
    }
}

template <typename T>
QString TypedArraySteps<T>::codeUnitsIn(const QScriptValue& state)
{
    const QScriptValue packed = state.property(QStringLiteral("packed"));
    if (packed.isString())
        return packed.toString();
    const QVariantList list = state.property(QStringLiteral("codes")).toVariant().toList();
    QString units;
    units.reserve(list.size());
    for (const QVariant& code : list)
        units.append(QChar(ushort(numberIn(code))));
    return units;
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
