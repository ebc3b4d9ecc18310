/*
 * Text helpers for scripts that keep no state of their own: results depend on the arguments and,
 * for some, on the local 8-bit encoding, the terminal's codec or errno. Base64 decoding and both
 * code page conversions end in utf8UpToZero(), so their results stop at the first NUL.
 */
#include "vorntextfunctions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <cerrno>
#include <cstring>

#include <QTextCodec>

#include "vornlog.h"
#include "vornprocess.h"
#include "vorntext.h"

namespace {

constexpr uint kSecondsPerDay = 86400;
constexpr uint kSecondsPerHour = 3600;
constexpr uint kSecondsPerMinute = 60;

// Two is the least width, not the greatest: 5 gives "05" and 123 stays "123", which the short form
// of upTime() needs beyond 99 hours.
QString twoDigits(uint value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Null, and logged, when the system has no codec of that name.
QTextCodec* namedCodec(const QString& codecName)
{
    QTextCodec* codec = QTextCodec::codecForName(codecName.toLocal8Bit());
    if (!codec)
        VLOG_NS(VornTextFunctions::tr("кодек %1 %2 установлен").arg(codecName, VornTextFunctions::tr("не")), LogFailure);
    return codec;
}

} // namespace

QString VornTextFunctions::toBase64(const QString& data)
{
    return QString::fromLatin1(data.toLocal8Bit().toBase64());
}

QString VornTextFunctions::fromBase64(const QString& data)
{
    return VornText::utf8UpToZero(QByteArray::fromBase64(data.toLocal8Bit()));
}

QString VornTextFunctions::fromUtf(const QString& in, const QString& codecName)
{
    QTextCodec* codec = namedCodec(codecName);
    if (!codec)
        return in;
    // The bytes are read in the terminal's code page and written in the named one; toUtf() swaps
    // the two codecs.
    return VornText::utf8UpToZero(codec->fromUnicode(VornProcess::terminalCodec()->toUnicode(in.toLocal8Bit())));
}

QString VornTextFunctions::toUtf(const QString& in, const QString& codecName)
{
    QTextCodec* codec = namedCodec(codecName);
    if (!codec)
        return in;
    return VornText::utf8UpToZero(VornProcess::terminalCodec()->fromUnicode(codec->toUnicode(in.toLocal8Bit())));
}

QString VornTextFunctions::lastErrorString(int errorCode)
{
    // errno is read only at this point, so with -1 any call made since the failure may already
    // have changed it.
    return QString::fromLocal8Bit(std::strerror(errorCode == -1 ? errno : errorCode));
}

QString VornTextFunctions::upTime(uint seconds, bool shortForm)
{
    // For 93784 seconds this gives 1 day, 2 hours, 3 minutes and 4 seconds: "1 сут. 02:03:04", or
    // "26:03:04" in the short form.
    const uint days = seconds / kSecondsPerDay;
    const uint hours = (seconds % kSecondsPerDay) / kSecondsPerHour;
    const uint minutes = (seconds % kSecondsPerHour) / kSecondsPerMinute;
    const uint rest = seconds % kSecondsPerMinute;
    if (shortForm)
        return QStringLiteral("%1:%2:%3").arg(twoDigits(days * 24 + hours), twoDigits(minutes), twoDigits(rest));
    return tr("%1 сут. %2:%3:%4").arg(QString::number(days), twoDigits(hours), twoDigits(minutes), twoDigits(rest));
}

bool VornTextFunctions::isLocaleName(const QString& name)
{
    // Only the dash is tested: "en_US" fails, while any text with a dash passes.
    return !name.isEmpty() && name.contains(QLatin1Char('-'));
}

QString VornTextFunctions::localeFormatHint()
{
    return tr("не верно указана имя локали") + QLatin1String(": ")
        + tr("Поддерживаемый формат %1").arg(QStringLiteral("en-US, ru-RU ..."));
}

// Qt indents by four blanks and only at line starts, so re-indenting the
// leading blanks gives any other width.
QString VornTextFunctions::stringify(const QVariant& value, int indent)
{
    const QJsonValue json = QJsonValue::fromVariant(value);
    if (!json.isArray() && !json.isObject()) {
        // A QJsonDocument holds only an array or an object, so a scalar is wrapped in an array and
        // the two brackets are cut off again: [5] gives "5".
        const QByteArray wrapped = QJsonDocument(QJsonArray{json}).toJson(QJsonDocument::Compact);
        return QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2));
    }
    const QJsonDocument document = json.isArray() ? QJsonDocument(json.toArray()) : QJsonDocument(json.toObject());
    // The indented form ends in a line break; without trimmed() the split would add an empty last
    // line.
    QStringList lines = QString::fromUtf8(document.toJson(QJsonDocument::Indented)).trimmed().split(QLatin1Char('\n'));
    for (QString& line : lines) {
        int blanks = 0;
        while (blanks < line.size() && line.at(blanks) == QLatin1Char(' '))
            ++blanks;
        // Eight blanks are two levels, so an indent of 2 gives four blanks. Line breaks inside
        // JSON strings are escaped, so leading blanks are always indentation and never part of a
        // text.
        line = QString(blanks / 4 * indent, QLatin1Char(' ')) + line.mid(blanks);
    }
    return lines.join(QLatin1Char('\n'));
}
