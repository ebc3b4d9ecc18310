#ifndef TYPEDARRAYITERATORSTATE_H
#define TYPEDARRAYITERATORSTATE_H

#include <QPointer>

#include "engineownedobject.h"

#include "typedarray.h"

enum class IterationKind : qint32 {
    Keys = 0,
    Values = 1,
    Entries = 2,
};

// Where an iteration over a typed array stands. The array is not kept
// alive: once it is collected the reference reads empty and the iteration
// is over. Told apart by a dynamic cast, as typed arrays are.
template <typename T>
class TypedArrayIteratorState : public EngineOwnedObject
{
public:
    TypedArrayIteratorState(TypedArray<T>* array, IterationKind kind)
        : array(array)
        , kind(kind)
    {
    }

    QPointer<TypedArray<T>> array;
    quint32 index = 0;
    const IterationKind kind;
};

#endif
