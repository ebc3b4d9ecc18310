#ifndef TYPEDARRAYSTEPS_H
#define TYPEDARRAYSTEPS_H

#include <QScriptEngine>
#include <QScriptString>
#include <QScriptValue>
#include <QString>
#include <QVariantList>
#include <type_traits>
#include <vector>

#include "arraybufferwatch.h"
#include "typedarray.h"
#include "typedarrayclass.h"
#include "typedarrayelement.h"
#include "typedarrayloopscript.h"

// The callback loop of forEach, map, filter and the reductions, run by a
// step of TypedArrayLoopScript over elements read ahead in chunks. The
// buffer is watched meanwhile: a write into it ends the chunk after the
// callback that made it, and the caller goes on element by element from
// there, so that every element is still read when its turn comes.
template <typename T>
class TypedArraySteps
{
public:
    using Step = TypedArrayLoopScript::Step;

    // Whether a loop over `length` elements may take the steps, those of
    // map and filter where `collects`: not for the 64-bit types, which hand
    // their callbacks objects or text made per element and read results
    // through the BigInt conversions, nor for a short array, on which the
    // steps' set-up costs more than the native loop they spare.
    static bool pays(quint32 length, bool collects)
    {
        return !TypedArrayElement<T>::isBig && length >= (collects ? kShortestCollect : kShortest);
    }

    // The step of map for T: the integers keep the bits they store.
    static constexpr Step mapStep()
    {
        if constexpr (TypedArrayElement<T>::isFloat)
            return Step::MapNumber;
        else if constexpr (sizeof(T) <= 2)
            return Step::MapLow16;
        else
            return Step::MapInt32;
    }

    // self is the callbacks' this: an object, or the global object for any
    // other value, as a call from native code makes it.
    TypedArraySteps(QScriptEngine* engine, TypedArray<T>* view, const QScriptValue& array, const QScriptValue& self,
                    const QScriptValue& callback, Step step);

    // False for a callback the steps can call only through its call, which
    // is an accessor: their reads of it would run it.
    bool usable() const { return m_passed >= 0 || !m_callIsAccessor; }

    // Runs the step chunk after chunk over the elements from `next` up to
    // the end, or down from below `end` to 0, until it took them all, a
    // callback wrote into the buffer or the step stopped short; next and
    // end say where it stopped. False on an exception, which stays pending.
    bool runUp(quint32& next);
    bool runDown(quint32& end);
    // runUp for map and filter: took(index, result) gets each result in
    // order, as the step keeps it (a verdict as 0 or 1).
    template <typename Took>
    bool runUpWithResults(quint32& next, Took took);

    QScriptValue& state() { return m_state; }

private:
    // Measured: 256 paid some 5 % more per element, 4096 more for the
    // engine's garbage.
    static constexpr quint32 kChunk = 1024;
    // Measured in instructions per element, over calls on arrays of one
    // length: at 16 elements the native loops cost less than the steps,
    // at 32 more, forEach's and the reductions' from some 20 on.
    static constexpr quint32 kShortest = 24;
    static constexpr quint32 kShortestCollect = 32;
    // Elements that a script number holds as an integer reach it as int,
    // which the engine converts for less than a double.
    using Carried = std::conditional_t<!TypedArrayElement<T>::isFloat && sizeof(T) <= 4 && !std::is_same_v<T, quint32>,
                                       int, double>;

    template <typename Took>
    bool runUpFrom(quint32& next, Took took);
    template <typename Took>
    void takeResults(quint32 first, quint32 count, Took took) const;
    // The code units a step packed into text, or left in its results where
    // it could not pack them.
    QString codeUnits() const;
    // Numbers reach native code as int where they are whole and fit, else
    // as double: read without the variant's conversions.
    static double numberIn(const QVariant& value);
    // Runs the step over `count` elements from first and sets done to the
    // number it took; false on an exception.
    bool run(quint32 first, quint32 count, quint32& done);
    QScriptValue elements(quint32 first, quint32 count);
    quint32 resultsLength() const;
    // What a callback of the step is given: the accumulator first for the
    // reductions, then the element, its index and the array.
    static int argumentsOf(Step step) { return step == Step::Reduce || step == Step::ReduceRight ? 4 : 3; }

    QScriptEngine* const m_engine;
    TypedArray<T>* const m_view;
    const QScriptValue m_array;
    const QScriptValue m_self;
    const QScriptValue m_callback;
    const Step m_stepKind;
    const QScriptValue m_loopScript;
    QScriptValue m_step;
    const int m_passed;
    const bool m_callIsAccessor;
    QScriptValue m_state;
    const QScriptString m_elementsName;
    ArrayBufferWatch m_watch;
    QVariantList m_elements;
    std::vector<Carried*> m_numbers;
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
                                    const QScriptValue& self, const QScriptValue& callback, Step step)
    : m_engine(engine)
    , m_view(view)
    , m_array(array)
    , m_self(self.isObject() ? self : engine->globalObject())
    , m_callback(callback)
    , m_stepKind(step)
    , m_loopScript(TypedArrayClass<T>::forEngine(engine)->loopScript())
    , m_step(TypedArrayLoopScript::step(m_loopScript, step))
    , m_passed(TypedArrayLoopScript::directArguments(engine, m_loopScript, callback, argumentsOf(step)))
    , m_callIsAccessor(callback.propertyFlags(QStringLiteral("call")) & QScriptValue::PropertyGetter)
    , m_state(newStepState(engine))
    , m_elementsName(engine->toStringHandle(QStringLiteral("elements")))
    , m_watch(view->buffer)
{
    if (const quint32 length = resultsLength())
        m_state.setProperty(QStringLiteral("results"), engine->newArray(length));
}

// As long as the longest chunk: packing a chunk packs all of them.
template <typename T>
quint32 TypedArraySteps<T>::resultsLength() const
{
    const quint32 longest = qMin(kChunk, m_view->length);
    switch (m_stepKind) {
    case Step::MapLow16:
    case Step::MapNumber:
        return longest;
    case Step::MapInt32:
        return 2 * longest;
    case Step::Filter:
        return longest / 16 + 1;
    default:
        return 0;
    }
}

template <typename T>
bool TypedArraySteps<T>::runUp(quint32& next)
{
    return runUpFrom(next, [](quint32, quint32) {});
}

template <typename T>
template <typename Took>
bool TypedArraySteps<T>::runUpWithResults(quint32& next, Took took)
{
    return runUpFrom(next, [&](quint32 first, quint32 count) { takeResults(first, count, took); });
}

template <typename T>
template <typename Took>
void TypedArraySteps<T>::takeResults(quint32 first, quint32 count, Took took) const
{
    if (m_stepKind == Step::MapNumber) {
        const QVariantList numbers = m_state.property(QStringLiteral("results")).toVariant().toList();
        for (quint32 k = 0; k < count && k < quint32(numbers.size()); ++k)
            took(first + k, numberIn(numbers.at(int(k))));
        return;
    }
    const QString text = codeUnits();
    const ushort* units = text.utf16();
    const quint32 size = quint32(text.size());
    switch (m_stepKind) {
    case Step::Filter:
        for (quint32 k = 0; k < count && k / 16 < size; ++k)
            took(first + k, double(units[k / 16] >> (k % 16) & 1));
        break;
    case Step::MapLow16:
        for (quint32 k = 0; k < count && k < size; ++k)
            took(first + k, double(qint16(units[k])));
        break;
    case Step::MapInt32:
        for (quint32 k = 0; k < count && 2 * k + 1 < size; ++k)
            took(first + k, double(qint32(units[2 * k] | quint32(units[2 * k + 1]) << 16)));
        break;
    default:
        break;
    }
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
QString TypedArraySteps<T>::codeUnits() const
{
    const QScriptValue packed = m_state.property(QStringLiteral("packed"));
    if (packed.isString())
        return packed.toString();
    const QVariantList list = m_state.property(QStringLiteral("results")).toVariant().toList();
    QString units;
    units.reserve(list.size());
    for (const QVariant& code : list)
        units.append(QChar(ushort(qint64(numberIn(code)))));
    return units;
}

template <typename T>
template <typename Took>
bool TypedArraySteps<T>::runUpFrom(quint32& next, Took took)
{
    quint32 done = 0;
    for (quint32 count = 0; next < m_view->length && done == count && !m_watch.written(); next += done) {
        count = qMin(kChunk, m_view->length - next);
        if (!run(next, count, done))
            return false;
        took(next, done);
    }
    return true;
}

template <typename T>
bool TypedArraySteps<T>::runDown(quint32& end)
{
    quint32 done = 0;
    for (quint32 count = 0; end > 0 && done == count && !m_watch.written(); end -= done) {
        count = qMin(kChunk, end);
        if (!run(end - count, count, done))
            return false;
    }
    return true;
}

template <typename T>
bool TypedArraySteps<T>::run(quint32 first, quint32 count, quint32& done)
{
    const QScriptValue chunk = elements(first, count);
    m_state.setProperty(m_elementsName, chunk);
    m_watch.cutOnWrite(chunk);
    const QScriptValue taken = m_step.call(
        m_state, QScriptValueList{m_callback, m_self, QScriptValue(first), m_array, QScriptValue(m_passed)});
    done = qMin(taken.toUInt32(), count);
    return !m_engine->hasUncaughtException();
}

// One list serves every chunk but the last, so its nodes are made once and
// each chunk only sets their values.
template <typename T>
QScriptValue TypedArraySteps<T>::elements(quint32 first, quint32 count)
{
    if (quint32(m_elements.size()) != count) {
        m_elements.clear();
        m_numbers.clear();
        m_elements.reserve(int(count));
        m_numbers.reserve(count);
        for (quint32 k = 0; k < count; ++k) {
            m_elements.append(QVariant(Carried(0)));
            // A number lies inside its variant, unshared: written in place.
            m_numbers.push_back(static_cast<Carried*>(const_cast<void*>(m_elements.at(int(k)).constData())));
        }
    }
    const char* bytes = m_view->elements();
    for (quint32 k = 0; k < count; ++k)
        *m_numbers[k] = Carried(TypedArray<T>::load(bytes, first + k));
    return m_engine->toScriptValue(m_elements);
}

#endif
