/*
 * Judges a received frame by recomputing its check value over the leading bytes and comparing it
 * with the one at the end. Each test first refuses frames too short to hold data and check value,
 * which also keeps the indexing from the end within the frame.
 */
#include "vorntaskchecksums.h"

#include <QString>
#include <QStringList>

#include "vornchecksums.h"

namespace {

using Verdict = VornTaskChecksums::Verdict;

// The frame must hold at least two bytes, which the callers' length tests ensure. The value 0x1234
// is right for a frame ending in 34 12.
Verdict endsWithLow16(const QByteArray& frame, quint16 value)
{
    const int n = frame.size();
    const bool right = quint8(frame.at(n - 2)) == (value & 0xFF) && quint8(frame.at(n - 1)) == (value >> 8);
    return right ? Verdict::Right : Verdict::Wrong;
}

// The bytes before the first zero byte, as text without surrounding blanks.
QString textUpToZero(const QByteArray& frame)
{
    return QString::fromLatin1(frame.constData()).trimmed();
}

} // namespace

Verdict VornTaskChecksums::crc16(const QByteArray& frame)
{
    if (frame.size() < 3)
        return Verdict::TooShort;
    return endsWithLow16(frame, VornChecksums::crc16(frame, frame.size() - 2));
}

Verdict VornTaskChecksums::crc16Ccitt(const QByteArray& frame, int skipFirstBytes)
{
    // With one byte skipped, a frame of 6 leaves 5, the shortest accepted: 3 bytes are summed and
    // 2 hold the CRC.
    const int covered = frame.size() - skipFirstBytes;
    if (covered < 5)
        return Verdict::TooShort;
    return endsWithLow16(frame, VornChecksums::crc16Ccitt(frame.mid(skipFirstBytes), covered - 2));
}

Verdict VornTaskChecksums::lrc(const QByteArray& frame, int skipFirstBytes)
{
    const int n = frame.size();
    if (n - skipFirstBytes < 2)
        return Verdict::TooShort;
    const bool right = VornChecksums::lrc(frame, skipFirstBytes, n - 1) == quint8(frame.at(n - 1));
    return right ? Verdict::Right : Verdict::Wrong;
}

Verdict VornTaskChecksums::polimaster(const QByteArray& frame)
{
    if (frame.size() < 12)
        return Verdict::TooShort;
    return endsWithLow16(frame, VornChecksums::polimaster(frame, frame.size() - 2));
}

Verdict VornTaskChecksums::asciiSum(const QByteArray& frame, bool numb)
{
    if (numb) {
        const int n = frame.size();
        if (n <= 5)
            return Verdict::TooShort;
        return VornChecksums::asciiSum(frame, n - 1) == quint8(frame.at(n - 1)) ? Verdict::Right : Verdict::Wrong;
    }
    const QString text = textUpToZero(frame);
    if (text.size() < 3)
        return Verdict::TooShort;
    // Of the text "AB83", "AB" is summed and "83" compared. Padding to two digits lets a sum of 10
    // match "0A".
    const QByteArray summed = text.left(text.size() - 2).toLatin1();
    const QString sum = QString::asprintf("%02X", VornChecksums::asciiSum(summed, summed.size()));
    return sum.compare(text.right(2), Qt::CaseInsensitive) == 0 ? Verdict::Right : Verdict::Wrong;
}

Verdict VornTaskChecksums::elemer(const QByteArray& frame)
{
    QStringList parts = textUpToZero(frame).split(QLatin1Char(';'));
    if (parts.size() < 2)
        return Verdict::TooShort;
    bool number = false;
    const uint value = parts.takeLast().toUInt(&number, 10);
    if (!number)
        return Verdict::Wrong;
    // split() removed the separators, and the CRC covers the last one too: "1;2;300" is checked as
    // "1;2;" against 300.
    const QString covered = parts.join(QLatin1Char(';')) + QLatin1Char(';');
    return VornChecksums::elemer(covered) == quint16(value & 0xFFFF) ? Verdict::Right : Verdict::Wrong;
}
