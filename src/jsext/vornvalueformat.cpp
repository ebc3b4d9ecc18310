/*
 * Prints values through formats supplied by the caller. format() picks a route from the value's
 * type and the last letter of the format: one number goes to formatInteger() or formatDouble(), a
 * run of bytes to formatBytes(), which applies the format to one byte after another. Before a
 * pattern reaches asprintf, VornPrintfPattern::parse() has to confirm which argument it reads. The
 * fixed-width methods at the end use QString::arg() and take no pattern.
 */
#include "vornvalueformat.h"

#include <QDateTime>
#include <QObject>

#include "vornblobcopy.h"
#include "vornbytenumbers.h"
#include "vornlog.h"
#include "vornprintfpattern.h"

namespace {

QChar fillOf(const QString& fillChar)
{
    // Only the first character counts; an empty text means a space.
    return fillChar.isEmpty() ? QLatin1Char(' ') : fillChar.at(0);
}

QString refusalText(const QByteArray& pattern)
{
    return QObject::tr("формат '%1' должен содержать одно подходящее к значению преобразование")
        .arg(QString::fromLocal8Bit(pattern));
}

// QString's number conversions know bases 2 to 36 only; another one
// would crash the host.
bool isBase(int base, const char* function)
{
    if (base >= 2 && base <= 36)
        return true;
    VLOG_FROM(nullptr, __FILE__, function,
              QObject::tr("основание %1 не поддерживается, допустимо от 2 до 36").arg(base), LogFailure);
    return false;
}

QByteArray bigEndian64(quint64 value)
{
    QByteArray bytes;
    VornByteNumbers::writeUint64Values(bytes, QVariant(qulonglong(value)), false, false, false);
    return bytes;
}

QByteArray indexedMapBytes(const QVariantMap& map)
{
    // A QVariantMap sorts its keys as text, "10" before "2", so the bytes are fetched by number
    // instead of by iterating. An index that is missing gives a zero byte.
    QByteArray bytes;
    for (int i = 0; i < map.size(); ++i)
        bytes.append(char(map.value(QString::number(i), 0).toUInt() & 0xFF));
    return bytes;
}

QByteArray listBytes(const QVariantList& list)
{
    QByteArray bytes;
    // Values wrap to their low eight bits: 300 gives 0x2C.
    for (const QVariant& element : list)
        bytes.append(char(element.toUInt() & 0xFF));
    return bytes;
}

} // namespace

QString VornValueFormat::formatInteger(const QByteArray& pattern, qlonglong value, QString* refusal)
{
    // The argument must have the width the pattern reads, or asprintf would take the wrong data.
    // An unsigned 4294967295 becomes -1 as an int, which "%u" still prints as 4294967295.
    switch (VornPrintfPattern::parse(pattern)) {
    case VornPrintfPattern::Argument::Int:
        return QString::asprintf(pattern.constData(), int(value));
    case VornPrintfPattern::Argument::LongLong:
        return QString::asprintf(pattern.constData(), value);
    default:
        *refusal = refusalText(pattern);
        return QString();
    }
}

QString VornValueFormat::formatDouble(const QByteArray& pattern, double value, QString* refusal)
{
    if (VornPrintfPattern::parse(pattern) != VornPrintfPattern::Argument::Double) {
        *refusal = refusalText(pattern);
        return QString();
    }
    return QString::asprintf(pattern.constData(), value);
}

QString VornValueFormat::formatBytes(const QByteArray& pattern, const QByteArray& bytes, QString* refusal)
{
    // The refusal must be empty on entry, because a text left in it would discard the result after
    // the first byte. Without bytes the pattern is not checked at all, and the result is empty
    // with no refusal.
    QString text;
    for (char byte : bytes) {
        // Going through quint8 keeps the byte unsigned: 0xFF stays 255 and "%02X" prints FF, where
        // a negative char would print FFFFFFFF.
        text += formatInteger(pattern, quint8(byte), refusal);
        if (!refusal->isEmpty())
            return QString();
    }
    return text;
}

QString VornValueFormat::format(const QString& formatText, const QVariant& value, QString* refusal)
{
    const QByteArray pattern = formatText.toLocal8Bit();
    // Objects are tested before the letter is looked at: whatever the format ends in, their copied
    // bytes are printed one by one.
    if (QObject* object = value.value<QObject*>()) {
        QByteArray bytes;
        VornBlobCopy(&bytes).copyFrom(object, true);
        return formatBytes(pattern, bytes, refusal);
    }
    // This is the last character of the whole text, not of the conversion. An ending in e or f
    // converts the value to a double whatever its type, so "%.2f" prints the integer 3 as 3.00.
    const QChar last = formatText.isEmpty() ? QChar() : formatText.at(formatText.size() - 1).toLower();
    if (last == QLatin1Char('e') || last == QLatin1Char('f'))
        return formatDouble(pattern, value.toDouble(), refusal);
    const bool byteMode = last == QLatin1Char('x');
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
        return formatInteger(pattern, value.toInt(), refusal);
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return formatInteger(pattern, value.toUInt(), refusal);
    case QMetaType::Double:
    case QMetaType::Float:
        if (byteMode)
            return formatBytes(pattern, bigEndian64(value.toULongLong()), refusal);
        return formatDouble(pattern, value.toDouble(), refusal);
    case QMetaType::QVariantMap:
        return formatBytes(pattern, indexedMapBytes(value.toMap()), refusal);
    case QMetaType::QVariantList:
        return formatBytes(pattern, listBytes(value.toList()), refusal);
    case QMetaType::QString:
        // Text is printed by its UTF-8 bytes, so one character may use the format several times:
        // "é" with "%02X" gives C3A9.
        return formatBytes(pattern, value.toString().toUtf8(), refusal);
    case QMetaType::QByteArray:
        return formatBytes(pattern, value.toByteArray(), refusal);
    case QMetaType::QDateTime:
        // With a closing x the milliseconds since the epoch are printed as bytes, without the
        // first two. Any other ending that gets here makes the text a QDateTime format such as
        // "hh:mm", not a printf one.
        if (byteMode)
            return formatBytes(pattern, bigEndian64(quint64(value.toDateTime().toMSecsSinceEpoch())).mid(2), refusal);
        return value.toDateTime().toString(formatText);
    case QMetaType::UShort:
    case QMetaType::UChar:
        return formatInteger(pattern, quint16(value.toUInt()), refusal);
    default:
        VLOG_FROM(nullptr, __FILE__, "format", VornBlobCopy::noSupported(value), LogFailure);
        return QString();
    }
}

QString VornValueFormat::intFormat(int a, int fieldWidth, int base, const QString& fillChar)
{
    if (!isBase(base, "intFormat"))
        return QString();
    const QChar fill = fillOf(fillChar);
    if (a >= 0 || base == 10)
        return QStringLiteral("%1").arg(qlonglong(a), fieldWidth, base, fill);
    // Other bases would show the two's complement; the sign stays in front.
    const QString digits = QLatin1Char('-') + QString::number(-qlonglong(a), base);
    // Zeros belong between sign and digits: -255 in base 16 and width 6 gives -000ff, and with
    // spaces the padding goes in front of the sign. The value was widened to 64 bits before it was
    // negated, so the smallest int does not overflow.
    if (fill == QLatin1Char('0') && fieldWidth > 0)
        return QLatin1Char('-') + digits.mid(1).rightJustified(fieldWidth - 1, fill);
    return QStringLiteral("%1").arg(digits, fieldWidth, fill);
}

QString VornValueFormat::uintFormat(int a, int fieldWidth, int base, const QString& fillChar)
{
    if (!isBase(base, "uintFormat"))
        return QString();
    // A negative number shows its 32-bit pattern: -1 in base 16 gives ffffffff.
    return QStringLiteral("%1").arg(uint(a), fieldWidth, base, fillOf(fillChar));
}

QString VornValueFormat::realFormat(double a, int fieldWidth, const QString& format, int precision,
                                    const QString& fillChar)
{
    const char letter = format.isEmpty() ? 'g' : format.at(0).toLatin1();
    return QStringLiteral("%1").arg(a, fieldWidth, letter, precision, fillOf(fillChar));
}
