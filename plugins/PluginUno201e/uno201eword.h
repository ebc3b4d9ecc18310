#ifndef UNO201EWORD_H
#define UNO201EWORD_H

#include <QtGlobal>

// The UNO201E device's 16-bit decimal number: a 5-bit power of ten over an
// 11-bit mantissa, both two's complement. Plain arithmetic, no Qt objects,
// so the table tests reach it directly.
class Uno201eWord
{
public:
    Uno201eWord() = delete;

    static quint16 encode(float value);
    static float decode(quint16 word);

    // What an out-of-range value encodes to: the largest magnitudes the word
    // holds, 999 × 10^13 with the value's sign.
    static constexpr quint16 kPositiveLimit = 0x6BE7;
    static constexpr quint16 kNegativeLimit = 0x6C19;
    static constexpr quint16 kNotANumber = 0xF800;
};

#endif
