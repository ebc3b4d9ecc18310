#ifndef TYPEDARRAYTYPES_H
#define TYPEDARRAYTYPES_H

#include <QtGlobal>
#include <type_traits>

template <typename... Ts>
struct ElementTypeList
{
};

// The ten element types in their fixed order: every operation that serves
// all of them tries them in this order, and the names below follow it.
using TypedArrayElementTypes =
    ElementTypeList<qint8, quint8, qint16, quint16, qint32, quint32, qint64, quint64, float, double>;

constexpr const char* kTypedArrayNames[] = {
    "Int8Array",  "Uint8Array",    "Int16Array",     "Uint16Array",  "Int32Array",
    "Uint32Array", "BigInt64Array", "BigUint64Array", "Float32Array", "Float64Array",
};

template <typename T>
struct ElementTag
{
    using Type = T;
};

template <typename T, typename... Ts>
constexpr int elementIndexIn(ElementTypeList<Ts...>)
{
    int index = 0;
    int found = -1;
    ((std::is_same_v<T, Ts> ? (found = index, ++index) : ++index), ...);
    return found;
}

template <typename T>
constexpr int kElementIndex = elementIndexIn<T>(TypedArrayElementTypes());

template <typename F, typename... Ts>
void forEachElementTypeIn(ElementTypeList<Ts...>, F&& f)
{
    (f(ElementTag<Ts>()), ...);
}

// Calls f(ElementTag<T>()) for each element type in the fixed order.
template <typename F>
void forEachElementType(F&& f)
{
    forEachElementTypeIn(TypedArrayElementTypes(), f);
}

#endif
