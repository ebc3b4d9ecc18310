/*
 * Turns script arguments into bytes and options, without throwing. The arguments are copied into a
 * list on construction, and the readers go through that list by index. Data values pass a depth
 * check and then VornBlobCopy, which writes into a byte array of the caller. Refused data is
 * reported through a false result, an index or a Refused kind, and the caller makes the error from
 * it.
 */
#include "vornbytearguments.h"

#include <QScriptContext>

#include "vornblobcopy.h"
#include "vornvaluenesting.h"

namespace {

constexpr int kDefaultZipLevel = -1;
constexpr int kLowestZipLevel = 1;
constexpr int kHighestZipLevel = 9;

// An argument nested too deep is refused before it is converted.
int copyArgument(VornBlobCopy& copy, const QScriptValue& value, bool clear, bool utf8)
{
    QVariant variant;
    // A too deep value gives the same -1 as a value without bytes, so callers need one test for
    // both.
    return VornBlobCopy::variantWithin(value, &variant) ? copy.copyFrom(variant, clear, utf8) : -1;
}

} // namespace

VornByteArguments::VornByteArguments(QScriptContext* context)
    : m_context(context)
{
    const int total = count();
    if (total == 0)
        return;
    const QScriptValue all = context->argumentsObject();
    m_values.reserve(total);
    for (int i = 0; i < total; ++i)
        m_values.append(all.property(quint32(i)));
}

int VornByteArguments::count() const
{
    return m_context ? m_context->argumentCount() : 0;
}

QScriptValue VornByteArguments::at(int index) const
{
    // No context or a negative index gives an invalid value, while an index past the last argument
    // gives undefined, as a script would see it.
    if (!m_context || index < 0)
        return QScriptValue();
    return index < m_values.size() ? m_values.at(index) : QScriptValue(QScriptValue::UndefinedValue);
}

bool VornByteArguments::bytesOf(const QScriptValue& value, QByteArray& bytes)
{
    VornBlobCopy copy(&bytes);
    // The copy is told to clear first, so earlier content of `bytes` is replaced, not extended.
    return copyArgument(copy, value, true, false) >= 0;
}

QString VornByteArguments::refusal(const QScriptValue& value)
{
    return VornBlobCopy::noSupported(value);
}

bool VornByteArguments::utf8Mode() const
{
    bool utf8 = false;
    // The loop goes on after a match, so of (true, 'x', false) the false counts.
    for (int i = 0; i < count(); ++i) {
        if (at(i).isBool())
            utf8 = at(i).toBool();
    }
    return utf8;
}

int VornByteArguments::appendEach(QByteArray& target, bool utf8, bool skipBooleans) const
{
    VornBlobCopy copy(&target);
    for (int i = 0; i < count(); ++i) {
        const QScriptValue argument = at(i);
        if (skipBooleans && argument.isBool())
            continue;
        // Without clearing, the arguments pile up in `target`. What was appended before a refused
        // one stays there; undoing it is up to the caller.
        if (copyArgument(copy, argument, false, utf8) < 0)
            return i;
    }
    return -1;
}

VornByteArguments::Hex VornByteArguments::hexOptions() const
{
    Hex options;
    bool plainGiven = false;
    bool separatorGiven = false;
    for (int i = 0; i < count(); ++i) {
        const QScriptValue argument = at(i);
        // The flags let the first of each kind win, and the order between the two kinds does not
        // matter.
        if (argument.isBool() && !plainGiven) {
            options.plain = argument.toBool();
            plainGiven = true;
        } else if (argument.isString() && !separatorGiven) {
            options.separator = argument.toString();
            separatorGiven = true;
        }
    }
    return options;
}

int VornByteArguments::zipLevel() const
{
    if (count() == 0 || !at(0).isNumber())
        return kDefaultZipLevel;
    // 0 gives 1 and 5 gives 5, while 12 or -3 lie outside the range and give the default.
    const int level = at(0).toInt32();
    if (level == 0)
        return kLowestZipLevel;
    return level >= kLowestZipLevel && level <= kHighestZipLevel ? level : kDefaultZipLevel;
}

VornByteArguments::Separator VornByteArguments::separator() const
{
    Separator separator;
    const QScriptValue value = at(0);
    if (count() == 0 || (value.isString() && value.toString().isEmpty()))
        return separator;
    if (value.isNumber()) {
        separator.kind = Separator::Kind::Byte;
        // Only the low byte counts: 0x12C splits at 0x2C.
        separator.byte = char(value.toUInt32() & 0xFF);
        return separator;
    }
    if (value.isString()) {
        // Text is taken in the locale's codec, as in `bytesOf`.
        separator.bytes = value.toString().toLocal8Bit();
    } else if (!VornValueNesting::withinLimit(value)) {
        // The depth must be checked before the array branch, which converts the elements to
        // variants and would walk into the nesting.
        separator.kind = Separator::Kind::Refused;
        separator.refusal = VornValueNesting::refusalText();
        return separator;
    } else if (value.isArray()) {
        const quint32 length = value.property(QStringLiteral("length")).toUInt32();
        for (quint32 i = 0; i < length; ++i) {
            bool ok = false;
            const QScriptValue element = value.property(i);
            // Elements are taken through their numeric value, so the text '44' counts as the byte
            // 44, and 300 keeps its low byte 0x2C.
            const uint byte = element.toVariant().toUInt(&ok);
            if (!ok) {
                separator.kind = Separator::Kind::Refused;
                separator.refusal = QStringLiteral("[%1]: ").arg(i) + refusal(element);
                return separator;
            }
            separator.bytes.append(char(byte & 0xFF));
        }
    } else if (!bytesOf(value, separator.bytes)) {
        separator.kind = Separator::Kind::Refused;
        separator.refusal = refusal(value);
        return separator;
    }
    // An empty array or byte array ends up here without bytes and so splits nothing, like an empty
    // text.
    separator.kind = separator.bytes.isEmpty() ? Separator::Kind::None : Separator::Kind::Bytes;
    return separator;
}
