/*
 * Converts script values to host addresses and back to text or a number. The constructor takes its
 * input from the argument's script data if there is any, else from the argument itself, copies an
 * address directly and sends everything else through a switch on the variant type. Lists, string
 * lists and raw bytes all end in one helper that reverses the octets, while numbers and texts go
 * straight to QHostAddress. Input that cannot be converted becomes the null address, not an
 * exception.
 */
#include "qhostaddresswrapper.h"

#include <QStringList>

#include "vornvaluenesting.h"

namespace {

QScriptValue address(QScriptContext* context, QScriptEngine* engine)
{
    if (context->argumentCount() > 0)
        return QHostAddressWrapper::newInstance(context, engine);
    return QHostAddressWrapper::thisValue(context).toString();
}

QScriptValue toString(QScriptContext* context, QScriptEngine*)
{
    return QStringLiteral("QHostAddress('%1')").arg(QHostAddressWrapper::thisValue(context).toString());
}

QScriptValue toUInt32(QScriptContext* context, QScriptEngine*)
{
    return QHostAddressWrapper::thisValue(context).toIPv4Address();
}

using M = VornValueMembers;
const M::Member kMembers[] = {
    {"address", M::Accessor, address},
    {"toString", M::Hidden, toString},
    {"toVariant", M::Hidden, QHostAddressWrapper::toVariant},
    {"toUInt32", M::Method, toUInt32},
};

// Four octets, the first of them the last of the address.
QHostAddress fromOctets(const QString& o1, const QString& o2, const QString& o3, const QString& o4)
{
    // Octets 4, 3, 2, 1 build the text 1.2.3.4. QHostAddress parses that text, so an item that is
    // no number makes the whole address null.
    return QHostAddress(QStringLiteral("%4.%3.%2.%1").arg(o1, o2, o3, o4));
}

QHostAddress fromList(const QVariantList& items)
{
    // Items after the fourth are ignored.
    if (items.size() < 4)
        return QHostAddress();
    QStringList octets;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        // One item that does not convert discards the whole list, so no partly filled address
        // results.
        const uint value = items.at(i).toUInt(&ok);
        if (!ok)
            return QHostAddress();
        // Keeps the low byte, so 257 counts as 1.
        octets << QString::number(value % 256);
    }
    return fromOctets(octets.at(0), octets.at(1), octets.at(2), octets.at(3));
}

QHostAddress fromBytes(const QByteArray& bytes)
{
    if (bytes.size() < 4)
        return QHostAddress();
    // Plain char may be signed; without the cast the byte 0xC0 could print as -64 instead of 192.
    const auto octet = [&bytes](int i) { return QString::number(quint8(bytes.at(i))); };
    return fromOctets(octet(0), octet(1), octet(2), octet(3));
}

} // namespace

QHostAddress QHostAddressWrapper::fromVariant(const QVariant& variant)
{
    switch (variant.userType()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
        return QHostAddress(variant.toUInt());
    case QMetaType::QString:
        return QHostAddress(variant.toString());
    case QMetaType::QVariantList:
        return fromList(variant.toList());
    case QMetaType::QStringList: {
        const QStringList items = variant.toStringList();
        // The texts are joined without a check of their own; the address parser judges them.
        return items.size() < 4 ? QHostAddress() : fromOctets(items.at(0), items.at(1), items.at(2), items.at(3));
    }
    case QMetaType::QByteArray:
        return fromBytes(variant.toByteArray());
    default:
        return QHostAddress();
    }
}

QScriptValue QHostAddressWrapper::newInstance(QScriptContext* context, QScriptEngine* engine)
{
    if (context->argumentCount() == 0)
        return toScriptValue(engine, QHostAddress());
    const QScriptValue first = context->argument(0);
    const QScriptValue data = first.data();
    // A list of octets is converted whole.
    if (!data.isValid() && !VornValueNesting::withinLimit(first))
        return VornValueNesting::throwRefusal(context);
    // Script data wins over the object's own conversion, which is why the nesting check above
    // applies only to values without data.
    const QVariant variant = data.isValid() ? data.toVariant() : first.toVariant();
    // A copy of an address is always a new instance, also as a setter's
    // argument.
    if (variant.userType() == m_type)
        return toScriptValueNew(engine, *static_cast<const QHostAddress*>(variant.constData()));
    return toScriptValue(engine, fromVariant(variant));
}

void QHostAddressWrapper::attachMembers(QScriptEngine* engine, QScriptValue& object)
{
    VornValueMembers::attach(engine, object, kMembers);
}
