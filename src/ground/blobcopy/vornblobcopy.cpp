/*
 * Moves bytes between script values and the target array, which the caller owns and must keep
 * alive. A script value is first checked for depth and turned into a variant; the variant is then
 * dispatched by type, with objects going to the overload that reads devices and data() methods.
 * Successful copies return the target's whole size and refused ones -1. Refusals are reported
 * through VornBlobCopySide, and those of script values also raise an exception in their engine.
 */
#include "vornblobcopy.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QScriptEngine>

#include "vornblobcopyside.h"
#include "vornvaluenesting.h"

// A macro, so that the file and line are those of the refusing call.
#define BLOB_REFUSAL(function, text) VornBlobCopySide::refuse(__FILE__, __LINE__, function, (text))


namespace {

QObject* objectOf(const QVariant& value)
{
    const bool isObjectPointer = (QMetaType::typeFlags(value.userType()) & QMetaType::PointerToQObject)
        || value.userType() == QMetaType::QObjectStar || value.canConvert<QObject*>();
    // A null object pointer also gives null here; the variant overload then treats it as an
    // unsupported type.
    return isObjectPointer ? value.value<QObject*>() : nullptr;
}

QString refusalText(const QString& first, const QString& second)
{
    return QCoreApplication::translate("QObject", "тип данных '%1' (%2) не поддерживается").arg(first, second);
}

} // namespace

VornBlobCopy::VornBlobCopy(QByteArray* target)
    : m_target(target)
{
}

QVariant VornBlobCopy::copyOutByteArr() const
{
    return QVariant(*m_target);
}

QString VornBlobCopy::copyOutStr() const
{
    // Without a zero byte the whole array is decoded.
    const int zero = m_target->indexOf('\0');
    return QString::fromUtf8(zero < 0 ? *m_target : m_target->left(zero));
}

QVariant VornBlobCopy::copyOutArr() const
{
    QVariantList list;
    list.reserve(m_target->size());
    // Where char is signed, 0xff would be listed as -1 without the cast.
    for (char c : *m_target)
        list << int(static_cast<unsigned char>(c));
    return list;
}

QVariant VornBlobCopy::variantOf(const QScriptValue& value)
{
    QVariant variant;
    variantWithin(value, &variant);
    return variant;
}

// A script number is a double even when it holds an integer: alone it is
// refused, only list elements count as bytes.
bool VornBlobCopy::variantWithin(const QScriptValue& value, QVariant* variant)
{
    if (!VornValueNesting::withinLimit(value))
        return false;
    // Data attached to an object takes precedence over the object's own conversion.
    const QScriptValue data = value.isObject() ? value.data() : QScriptValue();
    *variant = data.isValid() ? data.toVariant() : value.isNumber() ? QVariant(value.toNumber()) : value.toVariant();
    return true;
}

int VornBlobCopy::copyFrom(const QScriptValue& value, bool clear, bool utf8)
{
    QVariant variant;
    // The depth check comes before any conversion. Clearing is repeated here because the variant
    // overload, which otherwise does it, isn't reached.
    if (!variantWithin(value, &variant)) {
        if (clear)
            m_target->clear();
        BLOB_REFUSAL("copyFrom", VornValueNesting::refusalText());
        if (value.engine())
            VornValueNesting::throwRefusal(value.engine()->currentContext());
        return -1;
    }
    const int result = copyFrom(variant, clear, utf8);
    // Only a value that belongs to an engine has a context to throw in; otherwise -1 is the sole
    // sign of failure.
    if (result < 0 && value.engine())
        value.engine()->currentContext()->throwError(QScriptContext::TypeError, noSupported(variant));
    return result;
}

void VornBlobCopy::appendText(const QString& text, bool utf8)
{
    m_target->append(utf8 ? text.toUtf8() : text.toLocal8Bit());
}

void VornBlobCopy::appendList(const QVariantList& list, bool utf8)
{
    for (const QVariant& element : list) {
        // Strings add all their bytes, everything else exactly one: 256 gives 00, and an element
        // with no numeric value also gives 00.
        if (element.userType() == QMetaType::QString)
            appendText(element.toString(), utf8);
        else
            m_target->append(char(element.toUInt() & 0xFF));
    }
}

void VornBlobCopy::appendIndexedMap(const QVariantMap& map, bool utf8)
{
    // The bound is the number of entries, not the highest index: {0: 1, 5: 2} has two entries, so
    // only 0 and 1 are tried and key 5 is not copied.
    const int count = map.size();
    for (int i = 0; i < count; ++i) {
        const auto it = map.constFind(QString::number(i));
        if (it == map.constEnd())
            continue;
        if (it->userType() == QMetaType::QString) {
            appendText(it->toString(), utf8);
            continue;
        }
        bool ok = false;
        const uint byte = it->toUInt(&ok);
        // Unlike in a list, a value that doesn't convert to a number adds no byte.
        if (ok)
            m_target->append(char(byte & 0xFF));
    }
}

int VornBlobCopy::copyFrom(const QVariant& value, bool clear, bool utf8)
{
    // Runs before the type is known, so a refused value still leaves the target empty when clear
    // is set.
    if (clear)
        m_target->clear();
    if (QObject* object = objectOf(value))
        return copyFrom(object, clear);

    // Double has no case: a number straight from a script arrives as one and ends in the refusal.
    switch (value.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        m_target->append(char(value.toULongLong() & 0xFF));
        return m_target->size();
    case QMetaType::QChar:
        // The digit's value, not its code: '7' gives 07, and a non-digit's -1 gives ff.
        m_target->append(char(value.toChar().digitValue() & 0xFF));
        return m_target->size();
    case QMetaType::QByteArray:
        m_target->append(value.toByteArray());
        return m_target->size();
    case QMetaType::QString:
        appendText(value.toString(), utf8);
        return m_target->size();
    case QMetaType::QVariantList:
        appendList(value.toList(), utf8);
        return m_target->size();
    case QMetaType::QVariantMap:
        appendIndexedMap(value.toMap(), utf8);
        return m_target->size();
    default:
        BLOB_REFUSAL("copyFrom", noSupported(value));
        return -1;
    }
}

int VornBlobCopy::copyFrom(QObject* object, bool clear)
{
    if (clear)
        m_target->clear();
    // Devices are tried before data(); reading starts at the device's current position and moves
    // it to the end.
    if (auto* device = qobject_cast<QIODevice*>(object)) {
        m_target->append(device->readAll());
        return m_target->size();
    }
    QByteArray* bytes = nullptr;
    // The call has to return a pointer, which a queued call can't do, so an object living in
    // another thread is refused. The array stays with the object and is only read.
    if (object && QMetaObject::invokeMethod(object, "data", Qt::AutoConnection, Q_RETURN_ARG(QByteArray*, bytes))
        && bytes) {
        m_target->append(*bytes);
        return m_target->size();
    }
    BLOB_REFUSAL("copyFrom", noSupported(QVariant::fromValue(object)));
    return -1;
}

qint64 VornBlobCopy::copyToObj(QObject* object)
{
    qint64 taken = -1;
    // The host's own class gets the first chance; only when it declines are the device and the
    // data method tried.
    if (VornBlobCopySide::handToHostBytes(object, m_target, &taken))
        return taken;
    if (auto* device = qobject_cast<QIODevice*>(object))
        return device->write(*m_target);
    // A queued call gives no result, so -1 is returned even when it was posted. It carries just
    // the pointer, so the target must still exist when the receiver's event loop runs it.
    const bool queued = object
        && QMetaObject::invokeMethod(object, "data", Qt::QueuedConnection,
                                     QGenericArgument("QByteArray*", &m_target), Q_ARG(qint64, -1));
    if (!queued && object)
        BLOB_REFUSAL("copyToObj", refusalText(object->objectName(), QLatin1String(object->metaObject()->className())));
    return -1;
}

QString VornBlobCopy::noSupported(const QScriptValue& value)
{
    QVariant variant;
    // A value nested too deep has no variant to name a type from, so its message is about depth.
    return variantWithin(value, &variant) ? noSupported(variant) : VornValueNesting::refusalText();
}

QString VornBlobCopy::noSupported(const QVariant& value)
{
    if (QObject* object = objectOf(value))
        return refusalText(QLatin1String(object->metaObject()->className()), object->objectName());
    // An invalid variant has no type name, which leaves the quotes empty and the id 0.
    return refusalText(QLatin1String(value.typeName()), QString::number(value.userType()));
}
