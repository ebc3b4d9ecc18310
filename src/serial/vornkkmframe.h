#ifndef VORNKKMFRAME_H
#define VORNKKMFRAME_H

#include <QByteArray>

// The byte stuffing of KKM Shtrix 2 frames: after the start byte 0x8F, a
// 0x8F travels as 0x9F 0x81 and a 0x9F as 0x9F 0x83.
class VornKkmFrame
{
public:
    VornKkmFrame() = delete;

    static constexpr char kStart = char(0x8F);

    static QByteArray stuffed(const QByteArray& body);

    enum class Unstuffed { Whole, Malformed, Incomplete };
    // The bytes of `line` from `from` on, unstuffed into `body` as far as
    // they go; Incomplete when the last byte opens an escape.
    static Unstuffed unstuff(const QByteArray& line, int from, QByteArray* body);
};

#endif
