#include "uno201eword.h"

#include <cmath>

namespace {

constexpr double kSmallest = 1e-15;
constexpr double kLargest = 9.99e15;
constexpr int kLowestExponent = -16;

int signExtend(unsigned bits, int width)
{
    const unsigned sign = 1u << (width - 1);
    return int(bits ^ sign) - int(sign);
}

} // namespace

quint16 Uno201eWord::encode(float value)
{
    // Tested first: every comparison below is false for NaN, which would
    // reach the float-to-int conversion with an undefined result.
    if (std::isnan(value))
        return kNotANumber;
    if (value == 0.0f)
        return 0x0000;
    bool negative = false;
    float f = value;
    if (std::fabs(double(f)) < kSmallest) {
        f = float(kSmallest);
    } else if (double(f) > kLargest) {
        f = float(kLargest);
    } else if (double(f) < -kLargest) {
        // The magnitude would need a sixth exponent bit and an infinite one
        // would never be divided down: the word's most negative value.
        return kNegativeLimit;
    } else if (f < 0.0f) {
        f = -f;
        negative = true;
    }
    int exponent = 0;
    while (f > 999.0f) {
        f /= 10.0f;
        ++exponent;
    }
    while (f < 99.999f && exponent > kLowestExponent) {
        f *= 10.0f;
        --exponent;
    }
    int mantissa = int(f + 0.5f);
    if (negative)
        mantissa = -mantissa;
    return quint16(((unsigned(exponent) & 0x1F) << 11) | (unsigned(mantissa) & 0x7FF));
}

float Uno201eWord::decode(quint16 word)
{
    const int mantissa = signExtend(word & 0x7FFu, 11);
    const int exponent = signExtend(unsigned(word) >> 11, 5);
    float value = float(mantissa);
    for (int i = 0; i < exponent; ++i)
        value *= 10.0f;
    for (int i = 0; i > exponent; --i)
        value /= 10.0f;
    return value;
}
