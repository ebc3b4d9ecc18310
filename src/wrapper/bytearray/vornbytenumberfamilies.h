#ifndef VORNBYTENUMBERFAMILIES_H
#define VORNBYTENUMBERFAMILIES_H

// The number types of the ByteArray's numeric methods, as rows of
// X(suffix, kind): the suffix ends the method name, the kind is the
// VornByteNumbers::Kind that encodes it. Aliases share a kind, so they
// share the implementation. The rows are in the order the methods appear.

// 16-bit types: no swap flags.
#define VORN_BYTE_NUMBERS_NARROW(X) X(Short, Uint16) X(Int16, Int16) X(Uint16, Uint16) X(UInt16, Uint16)

// Types every family writes.
#define VORN_BYTE_NUMBERS_WIDE(X)                                                                             \
    X(Int, Int32) X(Uint, Uint32) X(UInt, Uint32) X(Int32, Int32) X(UInt32, Uint32) X(Int64, Int64)           \
    X(Uint64, Uint64) X(UInt64, Uint64) X(Float, Float) X(Double, Double)

// The readers of the wide types, with Float2 read as Float.
#define VORN_BYTE_NUMBERS_WIDE_READ(X)                                                                        \
    X(Int, Int32) X(Uint, Uint32) X(UInt, Uint32) X(Int32, Int32) X(UInt32, Uint32) X(Int64, Int64)           \
    X(Uint64, Uint64) X(UInt64, Uint64) X(Float, Float) X(Float2, Float) X(Double, Double)

// 64-bit integers read as numbers divided by a divisor: X(suffix, signed).
#define VORN_BYTE_NUMBERS_SCALED(X) X(Int64d, true) X(Uint64d, false) X(UInt64d, false)

#endif
