#ifndef VORNUUID_H
#define VORNUUID_H

#include <QByteArray>
#include <QString>

#include <array>

// A UUID: 16 bytes in the order of the text form (RFC 4122 network order),
// the nil UUID by default. Qt's QUuid makes the name-based values, libuuid
// the system and time-based ones.
class VornUuid
{
public:
    using Bytes = std::array<quint8, 16>;

    VornUuid() : m_bytes{} {}
    explicit VornUuid(const Bytes& bytes) : m_bytes(bytes) {}

    // Exactly 16 bytes, else nil.
    static VornUuid fromBytes(const QByteArray& bytes);
    // Latin-1 text: optional braces round the whole, "-" anywhere, exactly
    // 32 hexadecimal digits of either case. False for anything else.
    static bool parse(const QString& text, VornUuid& out);
    // Version 5: SHA-1 over the namespace's bytes and the name's UTF-8.
    static VornUuid nameBased(const VornUuid& nameSpace, const QString& name);
    // libuuid's choice of algorithm.
    static VornUuid system();
    // Version 1: the clock and the node, from libuuid.
    static VornUuid timeBased();

    const Bytes& bytes() const { return m_bytes; }
    QByteArray toByteArray() const;
    // 36 lowercase characters in groups of 8, 4, 4, 4 and 12.
    QString text() const;
    bool isNil() const;
    // The variant (byte 8) and version (high nibble of byte 6) names.
    QString variantName() const;
    QString versionName() const;

    bool operator==(const VornUuid& other) const { return m_bytes == other.m_bytes; }
    bool operator!=(const VornUuid& other) const { return m_bytes != other.m_bytes; }

private:
    Bytes m_bytes;
};

#endif
