/*
 * Turns Qt's TLS values into text and numbers for scripts, and reads TLS settings back from names.
 * Protocols go through two separate tables, one indexed by the enum's value for display and one
 * searched by name for settings, so a new protocol needs an entry in both. The setting parsers
 * answer with a bool or an ok flag and write their results through pointers, which must be valid.
 * Apart from addRootCertificate, which changes the process's default TLS configuration, the
 * functions work on their arguments alone.
 */
#include "vorn_sslutils.h"

#include <QCoreApplication>
#include <QFile>
#include <QtNetwork/QSslConfiguration>

#include "vorntlspolicy.h"
#include "vorntrace.h"

namespace {

// Pairs a spelling with a QSsl::SslProtocol value, kept as the int that protocolFromName returns.
// Several names may share one value.
struct ProtocolName
{
    const char* name;
    int value;
};

// Accepted names in the order they are tried; "TlsV1" is the old name of
// TLS 1.0.
const ProtocolName kProtocolNames[] = {
    {"SslV2", QSsl::SslV2}, {"SslV3", QSsl::SslV3}, {"SecureProtocols", QSsl::SecureProtocols},
    {"AnyProtocol", QSsl::AnyProtocol}, {"DtlsV1_0", QSsl::DtlsV1_0}, {"DtlsV1_2", QSsl::DtlsV1_2},
    {"DtlsV1_0OrLater", QSsl::DtlsV1_0OrLater}, {"DtlsV1_2OrLater", QSsl::DtlsV1_2OrLater},
    {"TlsV1_0", QSsl::TlsV1_0}, {"TlsV1", QSsl::TlsV1_0}, {"TlsV1_1", QSsl::TlsV1_1}, {"TlsV1_2", QSsl::TlsV1_2},
    {"TlsV1_0OrLater", QSsl::TlsV1_0OrLater}, {"TlsV1_1OrLater", QSsl::TlsV1_1OrLater},
    {"TlsV1_2OrLater", QSsl::TlsV1_2OrLater}, {"TlsV1_3", QSsl::TlsV1_3}, {"TlsV1_3OrLater", QSsl::TlsV1_3OrLater},
};

// The text of every protocol value from -1 on.
const char* const kProtocolTexts[] = {
    "UnknownProtocol", "SslV3", "SslV2", "TlsV1_0", "TlsV1_1", "TlsV1_2", "AnyProtocol", "TlsV1SslV3",
    "SecureProtocols", "TlsV1_0OrLater", "TlsV1_1OrLater", "TlsV1_2OrLater", "DtlsV1_0", "DtlsV1_0OrLater",
    "DtlsV1_2", "DtlsV1_2OrLater", "TlsV1_3", "TlsV1_3OrLater",
};

// Indexed by QSslSocket::PeerVerifyMode, 0 for VerifyNone to 3 for AutoVerifyPeer. The order must
// stay that of the enum, and verifyModeName's upper bound must follow the length.
const char* const kVerifyModes[] = {"VerifyNone", "QueryPeer", "VerifyPeer", "AutoVerifyPeer"};

struct InfoLabel
{
    QSslCertificate::SubjectInfo info;
    const char* issuer;
    const char* subject;
};

// The order here is the order of the lines in certInfo, in the issuer block and the subject block
// alike. The labels are padded to one width so that the values line up.
const InfoLabel kInfoLabels[] = {
    {QSslCertificate::Organization, "issuer   O: ", "subject  O: "},
    {QSslCertificate::CommonName, "issuer  CN: ", "subject CN: "},
    {QSslCertificate::StateOrProvinceName, "issuer  PN: ", "subject PN: "},
    {QSslCertificate::LocalityName, "issuer  LN: ", "subject LN: "},
    {QSslCertificate::OrganizationalUnitName, "issuer  OU: ", "subject OU: "},
    {QSslCertificate::CountryName, "issuer  CT: ", "subject CT: "},
};

const QString kNoEncryption = QStringLiteral("NoEncrypted");

// A certificate can carry several entries for one field, such as two organizational units; the
// first alone is shown.
QString firstOf(const QStringList& entries)
{
    return entries.isEmpty() ? QString() : entries.first();
}

} // namespace

QSsl::SslProtocol VORN_SSLUtils::protocol(const QSslCipher& cipher)
{
    return cipher.isNull() ? QSsl::UnknownProtocol : cipher.protocol();
}

// The table begins at -1, so value 0 reads entry 1, "SslV3". A value on either side of the table
// keeps its number in the text: 99 gives "UnknownProtocol (99)", while -1 gives the bare
// "UnknownProtocol".
QString VORN_SSLUtils::protocolString(int protocol)
{
    const int index = protocol + 1;
    if (index >= 0 && index < int(sizeof(kProtocolTexts) / sizeof(kProtocolTexts[0])))
        return QLatin1String(kProtocolTexts[index]);
    return QStringLiteral("UnknownProtocol (%1)").arg(protocol);
}

// A null cipher means a link without encryption and reads so; "UnknownProtocol" is left for a real
// cipher whose protocol Qt does not know.
QString VORN_SSLUtils::protocolString(const QSslCipher& cipher)
{
    return cipher.isNull() ? kNoEncryption : protocolString(int(cipher.protocol()));
}

// Starts from Qt's own protocol text, so "TLSv1.2" becomes "TLSv1_2" and not the "TlsV1_2" of
// protocolString. A null cipher gives an empty string here, not kNoEncryption.
QString VORN_SSLUtils::linkProtocolText(const QSslCipher& cipher)
{
    return QString(cipher.protocolString()).replace(QLatin1Char('.'), QLatin1Char('_'));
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

// Overwrites these keys and leaves the map's others alone. With a null cipher, values from an
// earlier call stay too, so a map used again must be cleared by the caller.
void VORN_SSLUtils::clientInfo(const QSslCipher& cipher, QVariantMap& map)
{
    if (cipher.isNull())
        return;
    map.insert(QStringLiteral("sslAuth"), cipher.authenticationMethod());
    map.insert(QStringLiteral("sslBitsSupport"), cipher.supportedBits());
    map.insert(QStringLiteral("sslBitsUsed"), cipher.usedBits());
    map.insert(QStringLiteral("sslEncrypt"), cipher.encryptionMethod());
    map.insert(QStringLiteral("sslKeyExch"), cipher.keyExchangeMethod());
    map.insert(QStringLiteral("sslName"), cipher.name());
    map.insert(QStringLiteral("sslProto"), protocolString(int(cipher.protocol())));
}

QString VORN_SSLUtils::issuerInfo(const QSslCertificate& certificate, QSslCertificate::SubjectInfo info)
{
    return certificate.isNull() ? QString() : firstOf(certificate.issuerInfo(info));
}

QString VORN_SSLUtils::subjectInfo(const QSslCertificate& certificate, QSslCertificate::SubjectInfo info)
{
    return certificate.isNull() ? QString() : firstOf(certificate.subjectInfo(info));
}

// Names that are empty and fields the certificate lacks get no line. A null certificate therefore
// still gives the rules and the names, with nothing in the issuer and subject blocks.
QString VORN_SSLUtils::certInfo(const QSslCertificate& certificate, const QString& keyName, const QString& certName)
{
    const QString rule(53, QLatin1Char('-'));
    QStringList pieces {rule};
    if (!keyName.isEmpty())
        pieces << QStringLiteral("PrivateKey:  %1").arg(keyName);
    if (!certName.isEmpty())
        pieces << QStringLiteral("Certificate: %1").arg(certName);
    pieces << rule;
    for (const InfoLabel& label : kInfoLabels) {
        const QString value = issuerInfo(certificate, label.info);
        if (!value.isEmpty())
            pieces << QLatin1String(label.issuer) + value;
    }
    pieces << rule;
    for (const InfoLabel& label : kInfoLabels) {
        const QString value = subjectInfo(certificate, label.info);
        if (!value.isEmpty())
            pieces << QLatin1String(label.subject) + value;
    }
    pieces << rule;
    // The space belongs to the separator, so each line but the first is indented by one.
    return pieces.join(QStringLiteral("\n "));
}

QSslCertificate VORN_SSLUtils::addRootCertificate(const QString& fileName, QString* failure)
{
    QFile file(fileName);
    if (!file.exists()) {
        *failure = QCoreApplication::translate("VORN_SSLUtils", "не найден сертификат") + QStringLiteral(": ") + fileName;
        return QSslCertificate();
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *failure = QCoreApplication::translate("VORN_SSLUtils", "не смог открыть файл %1").arg(fileName);
        return QSslCertificate();
    }
    // Of a file with several PEM blocks, this constructor takes the first certificate.
    const QSslCertificate certificate(file.readAll(), QSsl::Pem);
    if (certificate.isNull()) {
        *failure = QCoreApplication::translate("VORN_SSLUtils", "файл '%1' не является сертификатом").arg(fileName);
        return certificate;
    }
    // defaultConfiguration returns a copy, so the addition counts only once it is set back.
    // Starting from the current default keeps the certificates that earlier calls added.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(config);
    return certificate;
}

// The whole name must match, case aside. UnknownProtocol has no entry in the table, so its own
// name is unknown as well and -1 comes back only with ok false.
int VORN_SSLUtils::protocolFromName(const QString& name, bool* ok)
{
    for (const ProtocolName& entry : kProtocolNames) {
        if (name.compare(QLatin1String(entry.name), Qt::CaseInsensitive) == 0) {
            *ok = true;
            return entry.value;
        }
    }
    *ok = false;
    return QSsl::UnknownProtocol;
}

// False does not mean that nothing was stored: "foo" on a TLS object sets *protocol to
// SecureProtocols and reports "UnknownProtocol (foo)". Only an empty name leaves *protocol as it
// was.
bool VORN_SSLUtils::protocolSetting(const QString& name, bool ssl, int* protocol, QString* failure)
{
    if (name.isEmpty()) {
        *failure = QStringLiteral("sslProto is Empty");
        return false;
    }
    bool known = false;
    *protocol = protocolFromName(name, &known);
    if (known)
        return true;
    *protocol = ssl ? QSsl::SecureProtocols : QSsl::UnknownProtocol;
    *failure = QStringLiteral("UnknownProtocol (%1)").arg(name);
    return false;
}

// The names are written out again here, so a change to kVerifyModes has to be repeated in this
// text.
QString VORN_SSLUtils::verifyModeChoices()
{
    return QCoreApplication::translate("VORN_SSLUtils", "%1 может иметь значения %2")
        .arg(QStringLiteral("verifyMode"), QStringLiteral("'VerifyNone' 'QueryPeer' 'VerifyPeer' 'AutoVerifyPeer'"));
}

QString VORN_SSLUtils::verifyModeName(int mode)
{
    return mode >= 0 && mode <= 3 ? QLatin1String(kVerifyModes[mode]) : QStringLiteral("unknown");
}

// The tests run in order and the first that fits wins, so a name containing "none" is VerifyNone
// whatever else it holds. When nothing fits, *mode is still set, to VerifyNone.
bool VORN_SSLUtils::verifyModeFromName(const QString& name, int* mode)
{
    if (name.contains(QLatin1String("none"), Qt::CaseInsensitive)) {
        *mode = QSslSocket::VerifyNone;
        return true;
    }
    // These tests are case-sensitive, so "AutoVerifyPeer" passes them by and is settled by its
    // first letter. The string there holds a digit and a letter for each mode, and half the index
    // is the mode: "a" at 7 gives 3, "q" at 3 gives 1, "2" at 4 gives 2.
    if (name.contains(QLatin1String("auto")))
        *mode = QSslSocket::AutoVerifyPeer;
    else if (name.contains(QLatin1String("query")))
        *mode = QSslSocket::QueryPeer;
    else if (name.startsWith(QLatin1String("VerifyPeer")))
        *mode = QSslSocket::VerifyPeer;
    else if (!name.isEmpty() && QStringLiteral("0n1q2v3a").indexOf(name.at(0).toLower()) >= 0)
        *mode = QStringLiteral("0n1q2v3a").indexOf(name.at(0).toLower()) / 2;
    else {
        *mode = QSslSocket::VerifyNone;
        return false;
    }
    return true;
}

QString VORN_SSLUtils::modeText(QSslSocket::SslMode mode)
{
    switch (mode) {
    case QSslSocket::SslClientMode:
        return QCoreApplication::translate("VORN_SSLUtils", "SSL клиент");
    case QSslSocket::SslServerMode:
        return QCoreApplication::translate("VORN_SSLUtils", "SSL сервер");
    default:
        return QCoreApplication::translate("VORN_SSLUtils", "без шифрования");
    }
}

// The trace lists every error given, also those the policy then leaves out, and has no effect on
// the result.
QList<QSslError> VORN_SSLUtils::ignorableErrors(const QList<QSslError>& errors, bool trace)
{
    if (trace) {
        for (const QSslError& error : errors)
            VORN_TRACE << "\t" << int(error.error()) << error.error();
    }
    return VornTlsPolicy::ignorable(errors, true);
}
