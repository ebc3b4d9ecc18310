/*
 * Writes a value field by field, numbers big-endian: type number, null flag, length, content.
 * append asks size first; its -1 turns other types away, so the casts that follow meet only a
 * string or a byte array. A null content has the length 0xFFFFFFFF and no bytes, an empty one has
 * the length 0.
 */
#include "vornplainvaluewriter.h"

#include <QString>
#include <QtEndian>

namespace {

constexpr quint32 kNullLength = 0xFFFFFFFF;
// The type number, the null flag and the length field.
constexpr int kValueHead = 4 + 1 + 4;

void appendText(const QString& text, QByteArray* out)
{
    if (text.isNull()) {
        VornPlainValueWriter::appendNumber(kNullLength, out);
        return;
    }
    // The length counts bytes, not UTF-16 units: a text of 3 units is written as 6.
    VornPlainValueWriter::appendNumber(quint32(text.size()) * 2, out);
    const int start = out->size();
    out->resize(start + text.size() * 2);
    qToBigEndian<quint16>(text.utf16(), text.size(), out->data() + start);
}

} // namespace

void VornPlainValueWriter::appendNumber(quint32 number, QByteArray* out)
{
    char field[4];
    qToBigEndian<quint32>(number, field);
    out->append(field, 4);
}

void VornPlainValueWriter::appendBytes(const QByteArray& bytes, QByteArray* out)
{
    if (bytes.isNull()) {
        appendNumber(kNullLength, out);
        return;
    }
    appendNumber(quint32(bytes.size()), out);
    out->append(bytes);
}

int VornPlainValueWriter::bytesSize(const QByteArray& bytes)
{
    return 4 + bytes.size();
}

int VornPlainValueWriter::size(const QVariant& value)
{
    switch (value.userType()) {
    case QMetaType::QString:
        // A text of 3 units takes 9 + 6 = 15 bytes; a null one has size 0 and takes just the 9 of
        // the head.
        return kValueHead + static_cast<const QString*>(value.constData())->size() * 2;
    case QMetaType::QByteArray:
        return kValueHead + static_cast<const QByteArray*>(value.constData())->size();
    default:
        return -1;
    }
}

bool VornPlainValueWriter::append(const QVariant& value, QByteArray* out)
{
    const int valueSize = size(value);
    if (valueSize < 0)
        return false;
    const int type = value.userType();
    const bool text = type == QMetaType::QString;
    const QString* string = text ? static_cast<const QString*>(value.constData()) : nullptr;
    const QByteArray* bytes = text ? nullptr : static_cast<const QByteArray*>(value.constData());
    out->reserve(out->size() + valueSize);
    appendNumber(quint32(type), out);
    // This is the variant's own flag, not the null state of the text or bytes inside, so it can
    // differ from what the length field says.
    out->append(char(value.data_ptr().is_null ? 1 : 0));
    if (text)
        appendText(*string, out);
    else
        appendBytes(*bytes, out);
    return true;
}
