/*
 * Keeps every UUID as 16 bytes in text order and converts to and from that form. Values from
 * libuuid and QUuid are copied into those bytes, so text, variant and version are all read from
 * one layout. Bad input ends in two ways: a wrong byte count gives nil, a bad text gives false.
 */
#include "vornuuid.h"

#include <QUuid>

#include <cstring>
#include <uuid/uuid.h>

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

VornUuid fromLibuuid(void (*generate)(uuid_t))
{
    uuid_t raw;
    generate(raw);
    VornUuid::Bytes bytes;
    std::memcpy(bytes.data(), raw, bytes.size());
    return VornUuid(bytes);
}

} // namespace

VornUuid VornUuid::fromBytes(const QByteArray& bytes)
{
    Bytes value{};
    if (bytes.size() != int(value.size()))
        return VornUuid();
    std::memcpy(value.data(), bytes.constData(), value.size());
    return VornUuid(value);
}

bool VornUuid::parse(const QString& text, VornUuid& out)
{
    QByteArray latin = text.toLatin1();
    // Braces come off only as a pair; a lone one stays and fails below as a non-digit.
    if (latin.startsWith('{') && latin.endsWith('}') && latin.size() >= 2)
        latin = latin.mid(1, latin.size() - 2);
    Bytes value{};
    int digits = 0;
    for (const char c : qAsConst(latin)) {
        if (c == '-')
            continue;
        const int nibble = hexValue(c);
        // The count is checked before the write: a 33rd digit would land in value[16], past the
        // end.
        if (nibble < 0 || digits >= 32)
            return false;
        // The high digit comes first: "a7" stores 0xA0, then 0xA0 | 7 = 0xA7.
        value[size_t(digits / 2)] = quint8(digits % 2 == 0 ? nibble << 4 : value[size_t(digits / 2)] | nibble);
        ++digits;
    }
    if (digits != 32)
        return false;
    // Written only on success, so a refused text leaves the caller's value as it was.
    out = VornUuid(value);
    return true;
}

VornUuid VornUuid::nameBased(const VornUuid& nameSpace, const QString& name)
{
    const QUuid ns = QUuid::fromRfc4122(nameSpace.toByteArray());
    return fromBytes(QUuid::createUuidV5(ns, name).toRfc4122());
}

VornUuid VornUuid::system()
{
    return fromLibuuid(uuid_generate);
}

VornUuid VornUuid::timeBased()
{
    return fromLibuuid(uuid_generate_time);
}

QByteArray VornUuid::toByteArray() const
{
    return QByteArray(reinterpret_cast<const char*>(m_bytes.data()), int(m_bytes.size()));
}

QString VornUuid::text() const
{
    const QByteArray hex = toByteArray().toHex();
    return QString::fromLatin1(hex.left(8) + '-' + hex.mid(8, 4) + '-' + hex.mid(12, 4) + '-' + hex.mid(16, 4) + '-'
                               + hex.mid(20));
}

bool VornUuid::isNil() const
{
    return m_bytes == Bytes{};
}

QString VornUuid::variantName() const
{
    const quint8 b = m_bytes[8];
    // Tested from the shortest bit prefix up: 0xA5 has its top bit set, and 0xA5 & 0xC0 is 0x80,
    // so "rfc".
    if ((b & 0x80) == 0)
        return QStringLiteral("ncs");
    if ((b & 0xC0) == 0x80)
        return QStringLiteral("rfc");
    if ((b & 0xE0) == 0xC0)
        return QStringLiteral("microsoft");
    return QStringLiteral("reserved");
}

QString VornUuid::versionName() const
{
    static const char* const kNames[] = {"none", "timeBased", "dceSecurity", "nameBasedMd5", "randomNumberBased",
                                         "nameBasedSha1"};
    // 0x4B >> 4 is 4, "randomNumberBased"; 6 to 15 have no entry and read as "none".
    const int version = m_bytes[6] >> 4;
    return QLatin1String(version < int(std::size(kNames)) ? kNames[version] : kNames[0]);
}
