#ifndef VORNTASKCHECKSUMS_H
#define VORNTASKCHECKSUMS_H

#include <QByteArray>

// The check values of a received frame, as the task's checksum slots test
// them: which bytes each covers, where it sits and how short a frame is
// too short to judge. Two-byte values travel low byte first.
class VornTaskChecksums
{
public:
    VornTaskChecksums() = delete;

    enum class Verdict { Right, Wrong, TooShort };

    static Verdict crc16(const QByteArray& frame);
    static Verdict crc16Ccitt(const QByteArray& frame, int skipFirstBytes);
    static Verdict lrc(const QByteArray& frame, int skipFirstBytes);
    static Verdict polimaster(const QByteArray& frame);
    // numb: the sum is the last byte; else two hexadecimal digits of text.
    static Verdict asciiSum(const QByteArray& frame, bool numb);
    // "text;…;" followed by the CRC of that text as a decimal number.
    static Verdict elemer(const QByteArray& frame);
};

#endif
