#ifndef VORNBYTEEDITS_H
#define VORNBYTEEDITS_H

#include <QByteArray>
#include <QList>

// The cuts, moves and rearrangements of the ByteArray's methods over plain
// bytes: positions out of range shrink what they touch, never fail.
class VornByteEdits
{
public:
    VornByteEdits() = delete;

    // From `beg` up to `end`; negatives count from the end, an `end` of 0
    // is the end.
    static QByteArray slice(const QByteArray& bytes, int beg, int end);
    // Takes `n` bytes from `beg` out (all the rest for a negative `n`) and
    // returns them; `at` becomes the position they came from.
    static QByteArray splice(QByteArray& bytes, int beg, int n, int* at);
    // A negative `from` counts from the end; a negative `n` keeps that many
    // bytes at the end, 0 removes one.
    static void remove(QByteArray& bytes, int from, int n);
    // Bytes added at the end are zero.
    static void resizeZeroed(QByteArray& bytes, int size);
    // The size after inserting `count` bytes at `p`, spaces padding up to `p`.
    static qint64 sizeAfterInsert(const QByteArray& bytes, int p, int count);
    // Keeps the first `reSize` bytes and makes the rest random, growing the
    // array to `reSize` when it is shorter.
    static void randomize(QByteArray& bytes, int reSize);
    // Reorders every whole group of order.size() bytes: byte i of a group
    // becomes its byte order[i].
    static void permuteGroups(QByteArray& bytes, const QList<int>& order);
    // The runs between the separators, then what follows the last one when
    // anything does.
    static QList<QByteArray> split(const QByteArray& bytes, const QByteArray& separator);
    // QByteArray::indexOf's answer, found by the C library's scans, which
    // search long arrays many times faster.
    static int indexOf(const QByteArray& bytes, const QByteArray& needle, int from);
    // The bytes up to the first zero byte.
    static QByteArray upToZero(const QByteArray& bytes);
};

#endif
