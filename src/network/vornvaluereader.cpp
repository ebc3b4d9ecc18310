/*
 * Turns the bytes of one streamed QVariant into a value, or into a refusal with an empty value.
 * read() first tries readPlain() for a lone text or byte array and otherwise sets up a stream and
 * a reader over the same bytes. From there variant() reads the head, value() picks a method by
 * type, and list() and map() call variant() again one level deeper. These methods share the stream
 * position and m_refusal, which keeps the first failure and stops the container loops. A count or
 * length is checked against the bytes left before memory is reserved for it.
 */
#include "vornvaluereader.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QHash>
#include <QIODevice>
#include <QMap>
#include <QStringList>
#include <QtEndian>

#include <type_traits>

namespace {

constexpr int kStreamVersion = 12;
// Marks a null text or byte array, as distinct from length 0, which gives an empty but non-null
// one. It must be tested before a length is compared with the bytes left, since as a plain number
// it would be refused.
constexpr quint32 kNullLength = 0xFFFFFFFFU;
// The least a streamed value takes: its type and null flag; a text or a
// byte array at least its length field.
constexpr int kMinVariant = 5;
constexpr int kMinText = 4;
constexpr int kMinMapEntry = kMinText + kMinVariant;
// The type, the null flag and the length of a text or byte array.
constexpr int kPlainHead = kMinVariant + kMinText;

// Type numbers of a version-12 stream that differ from Qt 5's own.
constexpr quint32 kStreamUserType = 127;
constexpr quint32 kStreamFirstMovedType = 128;
// Subtracted from a moved number to get Qt 5's: 129 in the stream becomes 32, QMetaType::Long.
constexpr int kMovedTypeShift = 97;

// The reader is no QObject and has no tr() of its own, so the translation context is given here by
// hand.
QString tr(const char* text)
{
    return QCoreApplication::translate("VornValueReader", text);
}

// Types of a fixed size, or bounded by the stream's own checks, which
// Qt's reader reads without recursion.
bool isFixedLeaf(int type)
{
    switch (type) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::QChar:
    case QMetaType::QDate:
    case QMetaType::QTime:
    case QMetaType::QDateTime:
    case QMetaType::QRect:
    case QMetaType::QRectF:
    case QMetaType::QSize:
    case QMetaType::QSizeF:
    case QMetaType::QLine:
    case QMetaType::QLineF:
    case QMetaType::QPoint:
    case QMetaType::QPointF:
    case QMetaType::QUuid:
    case QMetaType::Nullptr:
        return true;
    default:
        return false;
    }
}

// Types whose stream starts with the length of a text or byte array.
bool isLengthLedLeaf(int type)
{
    return type == QMetaType::QUrl || type == QMetaType::QLocale || type == QMetaType::QRegExp
        || type == QMetaType::QRegularExpression;
}

// The Qt 5 type of a version-12 type number; UnknownType for the GUI
// types the host does not carry.
int qtTypeOf(quint32 streamType)
{
    if (streamType >= kStreamFirstMovedType) {
        const quint32 moved = streamType - kMovedTypeShift;
        return moved < quint32(QMetaType::User) ? int(moved) : QMetaType::UnknownType;
    }
    // Below the first GUI type both numberings are taken as equal. The numbers from there up to
    // 126 give UnknownType.
    return streamType < QMetaType::FirstGuiType ? int(streamType) : QMetaType::UnknownType;
}

} // namespace

VornValueReader::VornValueReader(QDataStream& in, qint64 size)
    : m_in(in), m_size(size)
{
}

VornValueReader::Result VornValueReader::read(const QByteArray& bytes, int offset)
{
    Result result;
    if (readPlain(bytes, offset, &result))
        return result;
    QDataStream in(bytes);
    in.setVersion(kStreamVersion);
    // The offset is checked before the seek; one equal to the size passes and then fails in
    // variant() as truncated, because no head can be read.
    if (offset < 0 || offset > bytes.size() || !in.device()->seek(offset)) {
        result.refusal = Refusal::Truncated;
        return result;
    }
    // The size passed is that of the whole array, not of the part after the offset, because
    // remaining() subtracts the absolute device position from it.
    VornValueReader reader(in, bytes.size());
    QVariant value = reader.variant(0);
    result.refusal = reader.m_refusal;
    result.consumed = int(in.device()->pos()) - offset;
    // A container that failed halfway still returns the items read so far; they are dropped here,
    // so a refused result carries no partial value.
    if (result.ok())
        result.value = std::move(value);
    return result;
}

// The usual message, a text or a byte array on its own, straight from the
// bytes: Qt's stream would build a buffer device around them first. What
// is anything else, or not whole, takes the full reader and its refusals.
bool VornValueReader::readPlain(const QByteArray& bytes, int offset, Result* result)
{
    // This order keeps the subtraction from overflowing and ensures that the type, flag and length
    // can be read below without further checks.
    if (offset < 0 || offset > bytes.size() || bytes.size() - offset < kPlainHead)
        return false;
    const char* head = bytes.constData() + offset;
    const quint32 type = qFromBigEndian<quint32>(head);
    if (type != QMetaType::QString && type != QMetaType::QByteArray)
        return false;
    const bool text = type == QMetaType::QString;
    const quint32 length = qFromBigEndian<quint32>(head + kMinVariant);
    const char* body = head + kPlainHead;
    if (length == kNullLength) {
        // An odd text length is left to the full reader, since a text is made of two-byte units.
        // The text "ab" has length 4 and consumes 9 + 4 = 13 bytes.
        result->value = text ? QVariant(QString()) : QVariant(QByteArray());
    } else if (length > quint32(bytes.size() - offset - kPlainHead) || (text && (length & 1))) {
        return false;
    } else if (text) {
        QString value(int(length / 2), Qt::Uninitialized);
        qFromBigEndian<quint16>(body, value.size(), value.data());
        result->value = value;
    } else {
        result->value = QByteArray(body, int(length));
    }
    result->consumed = kPlainHead + (length == kNullLength ? 0 : int(length));
    return true;
}

QString VornValueReader::refusalText(Refusal refusal)
{
    switch (refusal) {
    case Refusal::None:
        return QString();
    case Refusal::Truncated:
        return tr("значение входного кадра обрывается");
    case Refusal::TooDeep:
        return tr("вложенность значения входного кадра больше %1").arg(kMaxDepth);
    case Refusal::CountPastEnd:
        return tr("длина или число элементов значения больше, чем несет входной кадр");
    case Refusal::UnknownType:
        return tr("тип значения входного кадра не поддерживается");
    }
    return QString();
}

bool VornValueReader::refuse(Refusal refusal)
{
    // The first reason wins: when namedType() fails on a truncated name, variant() then refuses an
    // unknown type, but the log still shows the truncation. The constant false lets callers return
    // the refusal directly.
    if (m_refusal == Refusal::None)
        m_refusal = refusal;
    return false;
}

qint64 VornValueReader::remaining() const
{
    return m_size - m_in.device()->pos();
}

bool VornValueReader::fits(quint32 count, int itemSize)
{
    // The product is taken in 64 bits: a count of 0x40000000 with 4-byte items would wrap to 0 in
    // 32 bits and pass. A list that declares 3 items needs at least 15 bytes left.
    if (quint64(count) * quint64(itemSize) <= quint64(qMax<qint64>(remaining(), 0)))
        return true;
    return refuse(Refusal::CountPastEnd);
}

bool VornValueReader::lengthFits(quint32 length)
{
    return length == kNullLength || fits(length, 1);
}

QVariant VornValueReader::variant(int depth)
{
    // The outermost value has depth 0, so a value at depth 64 is still read and one at 65 is
    // refused before its head is touched.
    if (depth > kMaxDepth) {
        refuse(Refusal::TooDeep);
        return QVariant();
    }
    quint32 streamType = 0;
    qint8 isNull = 0;
    // The null flag is read only to move past it. Whether a text or byte array is null comes from
    // its length field.
    m_in >> streamType >> isNull;
    if (m_in.status() != QDataStream::Ok) {
        refuse(Refusal::Truncated);
        return QVariant();
    }
    // An invalid value is followed by an empty text in this stream version.
    if (streamType == QMetaType::UnknownType) {
        // The text is read for its bytes alone, so that the next item of a container starts in the
        // right place. An invalid value is a valid result, not a refusal.
        text();
        return QVariant();
    }
    const int qtType = streamType == kStreamUserType ? namedType() : qtTypeOf(streamType);
    if (qtType == QMetaType::UnknownType) {
        refuse(Refusal::UnknownType);
        return QVariant();
    }
    return value(qtType, depth);
}

QVariant VornValueReader::value(int qtType, int depth)
{
    switch (qtType) {
    case QMetaType::QString:
        return text();
    case QMetaType::QByteArray:
        return bytes();
    case QMetaType::QVariantList:
        return list(depth);
    case QMetaType::QVariantMap:
        return map<QVariantMap>(depth);
    case QMetaType::QVariantHash:
        return map<QVariantHash>(depth);
    case QMetaType::QStringList:
        // The items of flat lists are texts or byte arrays and cannot nest, so no depth is passed
        // on.
        return flatList<QStringList, QString>(kMinText);
    case QMetaType::QByteArrayList:
        return flatList<QByteArrayList, QByteArray>(kMinText);
    default:
        return leaf(qtType);
    }
}

// Handed to Qt's reader: a fixed layout, or one led by a length checked
// against the bytes left first.
QVariant VornValueReader::leaf(int qtType)
{
    if (!isFixedLeaf(qtType) && !isLengthLedLeaf(qtType)) {
        refuse(Refusal::UnknownType);
        return QVariant();
    }
    if (isLengthLedLeaf(qtType)) {
        char field[4];
        // Peeking leaves the position unchanged, because Qt's reader has to read the same length
        // field again.
        if (m_in.device()->peek(field, sizeof field) != qint64(sizeof field)) {
            refuse(Refusal::Truncated);
            return QVariant();
        }
        if (!lengthFits(qFromBigEndian<quint32>(field)))
            return QVariant();
    }
    QVariant result(qtType, nullptr);
    if (!QMetaType::load(m_in, qtType, result.data()) || m_in.status() != QDataStream::Ok) {
        refuse(Refusal::Truncated);
        return QVariant();
    }
    return result;
}

// Types newer than the stream version travel by name ("QUuid"); only
// Qt's own are taken, never one a plug-in registered.
int VornValueReader::namedType()
{
    QByteArray name = bytes();
    if (m_refusal != Refusal::None)
        return QMetaType::UnknownType;
    // The name may arrive with its terminating zero counted in the length; with it left on, the
    // array would not match a bare type name.
    if (name.endsWith('\0'))
        name.chop(1);
    const int type = QMetaType::type(name.constData());
    // A built-in type found by name still goes through value(), so a container named this way
    // keeps its depth limit and a type outside the accepted set is refused in leaf().
    return type < QMetaType::User ? type : QMetaType::UnknownType;
}

QString VornValueReader::text()
{
    quint32 length = 0;
    m_in >> length;
    // The null marker is itself an odd number, hence its exemption from the parity check.
    if (m_in.status() != QDataStream::Ok || (length != kNullLength && (length & 1))) {
        refuse(Refusal::Truncated);
        return QString();
    }
    if (length == kNullLength || !lengthFits(length))
        return QString();
    QString result(int(length / 2), Qt::Uninitialized);
    if (m_in.readRawData(reinterpret_cast<char*>(result.data()), int(length)) != int(length)) {
        refuse(Refusal::Truncated);
        return QString();
    }
    // Converts the UTF-16 units from big-endian to the host's order in place; source and target
    // are the same buffer.
    qFromBigEndian<quint16>(result.constData(), result.size(), result.data());
    return result;
}

QByteArray VornValueReader::bytes()
{
    quint32 length = 0;
    m_in >> length;
    if (m_in.status() != QDataStream::Ok) {
        refuse(Refusal::Truncated);
        return QByteArray();
    }
    if (length == kNullLength || !lengthFits(length))
        return QByteArray();
    QByteArray result(int(length), Qt::Uninitialized);
    if (m_in.readRawData(result.data(), int(length)) != int(length)) {
        refuse(Refusal::Truncated);
        return QByteArray();
    }
    return result;
}

bool VornValueReader::readCount(int itemSize, quint32* count)
{
    m_in >> *count;
    if (m_in.status() != QDataStream::Ok)
        return refuse(Refusal::Truncated);
    return fits(*count, itemSize);
}

QVariant VornValueReader::list(int depth)
{
    quint32 count = 0;
    if (!readCount(kMinVariant, &count))
        return QVariant();
    QVariantList items;
    // readCount() has bounded the count by the bytes left, at five per item, so a short input
    // cannot cause a huge reservation.
    items.reserve(int(count));
    // After a refusal the position may lie in the middle of a value, so going on would read
    // unrelated bytes as the next head.
    for (quint32 i = 0; i < count && m_refusal == Refusal::None; ++i)
        items.append(variant(depth + 1));
    return items;
}

template <typename Map>
QVariant VornValueReader::map(int depth)
{
    quint32 count = 0;
    if (!readCount(kMinMapEntry, &count))
        return QVariant();
    Map entries;
    for (quint32 i = 0; i < count && m_refusal == Refusal::None; ++i) {
        const QString key = text();
        if (m_refusal != Refusal::None)
            break;
        // A repeated key replaces the earlier entry, so the map can end up with fewer entries than
        // the count declared.
        entries.insert(key, variant(depth + 1));
    }
    return entries;
}

template <typename List, typename Item>
QVariant VornValueReader::flatList(int itemSize)
{
    quint32 count = 0;
    if (!readCount(itemSize, &count))
        return QVariant();
    List items;
    items.reserve(int(count));
    for (quint32 i = 0; i < count && m_refusal == Refusal::None; ++i) {
        if constexpr (std::is_same_v<Item, QString>)
            items.append(text());
        else
            items.append(bytes());
    }
    // fromValue() serves both list types, as QVariant has no constructor of its own for
    // QByteArrayList.
    return QVariant::fromValue(items);
}
