/*
 * Turns Qt's cipher, protocol and certificate objects into plain texts, numbers and map entries,
 * and protocol names back into enum values. The cipher readers answer a null cipher with a fixed
 * value, so a link without encryption can be described as well. One name table serves both
 * directions of the protocol conversion, and one attribute table both halves of the certificate
 * text. A separate filter picks certain kinds out of a list of TLS errors.
 */
#include "vorn_sslutils.h"

#include "vorntrace.h"

namespace {

// The index is the numeric value of QSsl::SslProtocol, so the order must follow the enum: entry 4
// is TlsV1_2, entry 15 TlsV1_3.
const char* const kProtocolNames[] = {
    "SslV3", "SslV2", "TlsV1_0", "TlsV1_1", "TlsV1_2", "AnyProtocol", "TlsV1SslV3", "SecureProtocols",
    "TlsV1_0OrLater", "TlsV1_1OrLater", "TlsV1_2OrLater", "DtlsV1_0", "DtlsV1_0OrLater", "DtlsV1_2",
    "DtlsV1_2OrLater", "TlsV1_3", "TlsV1_3OrLater"};
constexpr int kProtocolCount = int(sizeof(kProtocolNames) / sizeof(kProtocolNames[0]));
// Names scripts may not ask for, though they are shown.
constexpr int kTlsV1SslV3 = 6;

const QString kNoEncryption = QStringLiteral("NoEncrypted");
const QString kRule(53, QLatin1Char('-'));

// Both labels of a row are padded to 12 characters, so the values line up in the text.
struct Attribute
{
    QSslCertificate::SubjectInfo info;
    const char* issuerLabel;
    const char* subjectLabel;
};

const Attribute kAttributes[] = {
    {QSslCertificate::Organization, "issuer   O: ", "subject  O: "},
    {QSslCertificate::CommonName, "issuer  CN: ", "subject CN: "},
    {QSslCertificate::StateOrProvinceName, "issuer  PN: ", "subject PN: "},
    {QSslCertificate::LocalityName, "issuer  LN: ", "subject LN: "},
    {QSslCertificate::OrganizationalUnitName, "issuer  OU: ", "subject OU: "},
    {QSslCertificate::CountryName, "issuer  CT: ", "subject CT: "},
};

} // namespace

// A null cipher gives UnknownProtocol here, while protocolString() of the same cipher gives
// "NoEncrypted".
QSsl::SslProtocol VORN_SSLUtils::protocol(const QSslCipher& cipher)
{
    return cipher.isNull() ? QSsl::UnknownProtocol : cipher.protocol();
}

QString VORN_SSLUtils::encryptionMethod(const QSslCipher& cipher)
{
    return cipher.isNull() ? kNoEncryption : cipher.encryptionMethod();
}

QString VORN_SSLUtils::authenticationMethod(const QSslCipher& cipher)
{
    return cipher.isNull() ? kNoEncryption : cipher.authenticationMethod();
}

QString VORN_SSLUtils::keyExchangeMethod(const QSslCipher& cipher)
{
    return cipher.isNull() ? kNoEncryption : cipher.keyExchangeMethod();
}

int VORN_SSLUtils::supportedBits(const QSslCipher& cipher)
{
    return cipher.isNull() ? 0 : cipher.supportedBits();
}

int VORN_SSLUtils::usedBits(const QSslCipher& cipher)
{
    return cipher.isNull() ? 0 : cipher.usedBits();
}

QString VORN_SSLUtils::protocolString(QSsl::SslProtocol protocol)
{
    const int value = int(protocol);
    // -1 is QSsl::UnknownProtocol, which has no place in the table.
    if (value == -1)
        return QStringLiteral("UnknownProtocol");
    // A value past the 17 names keeps its number: 17 gives "UnknownProtocol (17)".
    if (value < 0 || value >= kProtocolCount)
        return QStringLiteral("UnknownProtocol (%1)").arg(value);
    return QLatin1String(kProtocolNames[value]);
}

QString VORN_SSLUtils::protocolString(const QSslCipher& cipher)
{
    return cipher.isNull() ? kNoEncryption : protocolString(cipher.protocol());
}

bool VORN_SSLUtils::protocolFromName(const QString& name, int* protocol)
{
    // The short name is not in the table and stands for TLS 1.0.
    if (name.compare(QLatin1String("TlsV1"), Qt::CaseInsensitive) == 0) {
        *protocol = QSsl::TlsV1_0;
        return true;
    }
    // Case does not matter, so "tlsv1_2" gives 4. If no name fits, or it is "TlsV1SslV3",
    // *protocol is left as it was.
    for (int value = 0; value < kProtocolCount; ++value) {
        if (value != kTlsV1SslV3 && name.compare(QLatin1String(kProtocolNames[value]), Qt::CaseInsensitive) == 0) {
            *protocol = value;
            return true;
        }
    }
    return false;
}

QString VORN_SSLUtils::issuerInfo(const QSslCertificate& certificate, QSslCertificate::SubjectInfo info)
{
    const QStringList entries = certificate.isNull() ? QStringList() : certificate.issuerInfo(info);
    // A certificate can carry an attribute several times; the first entry is used, and none gives
    // an empty text.
    return entries.isEmpty() ? QString() : entries.first();
}

QString VORN_SSLUtils::subjectInfo(const QSslCertificate& certificate, QSslCertificate::SubjectInfo info)
{
    const QStringList entries = certificate.isNull() ? QStringList() : certificate.subjectInfo(info);
    return entries.isEmpty() ? QString() : entries.first();
}

QString VORN_SSLUtils::certInfo(const QSslCertificate& certificate, const QString& keyName, const QString& certName)
{
    // Absent names and attributes add no line, but the four rules are always there, even for a
    // null certificate.
    QStringList pieces{kRule};
    if (!keyName.isEmpty())
        pieces << QStringLiteral("PrivateKey:  %1").arg(keyName);
    if (!certName.isEmpty())
        pieces << QStringLiteral("Certificate: %1").arg(certName);
    pieces << kRule;
    for (const Attribute& attribute : kAttributes) {
        const QString value = issuerInfo(certificate, attribute.info);
        if (!value.isEmpty())
            pieces << QLatin1String(attribute.issuerLabel) + value;
    }
    pieces << kRule;
    for (const Attribute& attribute : kAttributes) {
        const QString value = subjectInfo(certificate, attribute.info);
        if (!value.isEmpty())
            pieces << QLatin1String(attribute.subjectLabel) + value;
    }
    pieces << kRule;
    // The blank after each line break indents every line but the first.
    return pieces.join(QStringLiteral("\n "));
}

void VORN_SSLUtils::clientInfo(const QSslCipher& cipher, QVariantMap& map)
{
    // Without a cipher no key is added, and entries the map already has stay as they are.
    if (cipher.isNull())
        return;
    map.insert(QStringLiteral("sslAuth"), cipher.authenticationMethod());
    map.insert(QStringLiteral("sslBitsSupport"), cipher.supportedBits());
    map.insert(QStringLiteral("sslBitsUsed"), cipher.usedBits());
    map.insert(QStringLiteral("sslEncrypt"), cipher.encryptionMethod());
    map.insert(QStringLiteral("sslKeyExch"), cipher.keyExchangeMethod());
    map.insert(QStringLiteral("sslName"), cipher.name());
    map.insert(QStringLiteral("sslProto"), protocolString(cipher.protocol()));
}

QList<QSslError> VORN_SSLUtils::ignorable(const QList<QSslError>& errors, bool trace)
{
    QList<QSslError> ignored;
    for (const QSslError& error : errors) {
        if (trace)
            VORN_TRACE << "\t" << int(error.error()) << error.error();
        // A list of HostNameMismatch and CertificateExpired gives back just the first; order and
        // repeated errors are kept.
        switch (error.error()) {
        case QSslError::SelfSignedCertificate:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::HostNameMismatch:
            ignored.append(error);
            break;
        default:
            break;
        }
    }
    return ignored;
}
