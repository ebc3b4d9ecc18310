/*
 * Opens the HTTP port and prepares the HTTPS listener from the ssl section of the configuration.
 * Listeners sit in one map keyed by port, through which a restart finds them again and forwarding
 * rules reach them. The HTTPS path settles the port, makes sure the configuration has a cert
 * element for it, then looks for a key and certificate pair to hand to the listener. Settled
 * values go back into the configuration document, which the later steps read, so the order
 * matters.
 */
#include "vornserver.h"

#include <QFile>
#include <QSslSocket>

#include "vornhttpserver.h"
#include "vornlog.h"
#include "vornserversettings.h"

namespace {

const char kDefaultSslDir[] = "../etc/ssl";
const char kDefaultCertName[] = "vorn";
const char kDefaultCertPort[] = "8080";
// Marks an HTTPS port that is still to be picked, while 0 means no port. Because it is a marker,
// 65535 is not accepted from a cert element.
const quint16 kChooseFreePort = 65535;
const int kCertBlockThreshold = 3;
const char kSeparator[] = "-----------------------------------------------------";
// The order is the priority: with both vorn.crt and vorn.pem beside vorn.key, vorn.crt is used.
const char* const kCertSuffixes[] = {".crt", ".cer", ".csr", ".pem"};

struct CertField
{
    QSslCertificate::SubjectInfo info;
    const char* label;
};

const CertField kCertFields[] = {
    {QSslCertificate::Organization, "O : "},
    {QSslCertificate::CommonName, "CN: "},
    {QSslCertificate::LocalityName, "LN: "},
    {QSslCertificate::OrganizationalUnitName, "OU: "},
    {QSslCertificate::CountryName, "CT: "},
    {QSslCertificate::StateOrProvinceName, "PN: "},
};

// QDomElement is a handle to a shared node, so setting attributes through the listed copies
// changes the document itself.
QList<QDomElement> certElements(const QDomElement& ssl)
{
    QList<QDomElement> list;
    for (QDomElement cert = ssl.firstChildElement(QStringLiteral("cert")); !cert.isNull();
         cert = cert.nextSiblingElement(QStringLiteral("cert")))
        list.append(cert);
    return list;
}

// The certificate file shares the key file's name up to its first dot.
QString certificateFileFor(const QDir& dir, const QFileInfo& keyFile)
{
    const QString base = keyFile.fileName().section(QLatin1Char('.'), 0, 0);
    for (const char* suffix : kCertSuffixes) {
        const QString path = dir.filePath(base + QLatin1String(suffix));
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

}  // namespace

// Returns whether the listener is listening. With m_httpPort 0 a port is chosen, say 40123, and
// kept in m_httpPort, so the next start asks for 40123 and finds the same listener in the map.
bool VornServer::setUpHttpListener()
{
    const quint16 asked = m_httpPort;
    VornHttpServer* listener = asked == 0 ? m_autoHttpListener.data() : m_listeners.value(asked).data();
    if (!listener)
        listener = new VornHttpServer(this);
    if (asked == 0)
        m_autoHttpListener = listener;
    bool listening = listener->startListen(asked);
    // A port chosen automatically before a restart may have been taken by
    // someone else meanwhile: choose again instead of failing the start.
    if (!listening && asked != 0 && m_httpPortChosen)
        listening = listener->startListen(0);
    if (listening) {
        // Remembers that this number was chosen here, which permits the fallback above on a later
        // start.
        if (listener->serverPort() != asked)
            m_httpPortChosen = true;
        m_httpPort = listener->serverPort();
        addUsedTcpPort(m_httpPort);
    }
    // Runs after a failed bind too, so the listener stays in the map and the next start tries it
    // again instead of creating another.
    registerListener(listener, m_httpPort, QStringLiteral("server_http_%1"));
    if (!listener->isListening()) {
        VLOG(tr("init() завершено с ошибкой"), -1);
        return false;
    }
    VLOG(tr("открыт порт %1 для прослушивания").arg(m_httpPort), 1);
    return true;
}

// An automatic listener keeps its place in the map when a restart binds it
// to another port.
void VornServer::registerListener(VornHttpServer* listener, quint16 port, const QString& nameFormat)
{
    // A restart on the same port ends here, so destroyed is not connected a second time.
    if (m_listeners.value(port) == listener)
        return;
    // Removes the listener from its former key. After a failed automatic start it sits under 0;
    // once it binds 40123, the entry moves from 0 to 40123.
    for (auto it = m_listeners.begin(); it != m_listeners.end();) {
        if (it.value() == listener)
            it = m_listeners.erase(it);
        else
            ++it;
    }
    // Another live listener keeps its entry; a null entry counts as free.
    if (m_listeners.value(port))
        return;
    connect(listener, &QObject::destroyed, this, &VornServer::del);
    listener->setMaxPendingConnections(m_maxPendingConnections);
    listener->setObjectName(nameFormat.arg(port));
    m_listeners.insert(port, listener);
}

// A rule whose port has no listener is passed over without a message, so the listeners must be
// registered before this call.
void VornServer::applyForwardingRules()
{
    for (auto it = m_forwarding.cbegin(); it != m_forwarding.cend(); ++it) {
        if (VornHttpServer* listener = m_listeners.value(it.key()))
            listener->setForwarding(it.value());
    }
}

void VornServer::setUpHttps(bool sslEnabled)
{
    // Cleared before the first early return, so a failed setup does not keep the key and
    // certificate of an earlier run.
    m_sslKey.clear();
    m_sslCertificate.clear();
    QDomElement ssl = configElement(QStringLiteral("ssl"));
    if (!QSslSocket::supportsSsl()) {
        VLOG(tr("Нет поддержки OpenSSL со стороны операционной системы") + QStringLiteral(": ") + tr("Поддержки SSL не будет!"), 0);
        refuseHttps(ssl);
        return;
    }
    const QString dirText = ssl.attribute(QStringLiteral("dir"));
    m_sslDir = VornServerSettings::absoluteForm(dirText.isEmpty() ? QLatin1String(kDefaultSslDir) : dirText);
    if (m_sslDir.isEmpty() || !QFileInfo(m_sslDir).isDir()) {
        VLOG(tr("не найден каталог!!! %1").arg(m_sslDir), 0);
        VLOG(tr("Поддержки SSL не будет!"), 0);
        refuseHttps(ssl);
        return;
    }
    // "enabled" switches HTTPS on by itself: without -ps the port comes from
    // the first enabled cert element that names one, else a free port.
    if (m_httpsPort == 0 && sslEnabled)
        m_httpsPort = configuredHttpsPort(ssl);
    // Also resolves a marker that was in m_httpsPort on entry. The steps below compare ports by
    // number, so the real one must be known first.
    if (m_httpsPort == kChooseFreePort)
        m_httpsPort = quint16(getFreeTcpPort(0, 65535, false));
    if (m_httpsPort != 0)
        ensureCertElement(ssl, dirText);
    ssl.setAttribute(QStringLiteral("dir"), m_sslDir);
    if (m_httpsPort == 0 && !sslEnabled)
        return;
    m_https = false;
    loadCertificates(ssl);
}

// Changes the document that ssl points into, so later readers of the configuration see HTTPS
// switched off.
void VornServer::refuseHttps(QDomElement& ssl)
{
    m_https = false;
    ssl.setAttribute(QStringLiteral("enabled"), QStringLiteral("false"));
}

// Accepts ports 1 to 65534 and skips text that is not a number. With a disabled 8443 followed by
// an enabled 9443, the result is 9443.
quint16 VornServer::configuredHttpsPort(const QDomElement& ssl) const
{
    for (const QDomElement& cert : certElements(ssl)) {
        bool ok = false;
        const uint port = cert.attribute(QStringLiteral("port")).toUInt(&ok);
        if (ok && port >= 1 && port < kChooseFreePort && VornServerSettings::isOn(cert.attribute(QStringLiteral("enabled"))))
            return quint16(port);
    }
    return kChooseFreePort;
}

// loadCertificates skips elements for other ports, so one for m_httpsPort has to exist. If the
// configuration lists only 8443 and m_httpsPort is 9443, an element for 9443 is appended.
void VornServer::ensureCertElement(QDomElement& ssl, const QString& dirText)
{
    const QString ignoreSelfSign = ssl.attribute(QStringLiteral("ignoreSelfSignSsl"));
    for (QDomElement cert : certElements(ssl)) {
        if (cert.attribute(QStringLiteral("ignoreSelfSignSsl")).isEmpty())
            cert.setAttribute(QStringLiteral("ignoreSelfSignSsl"), ignoreSelfSign);
        bool ok = false;
        const uint port = cert.attribute(QStringLiteral("port")).toUInt(&ok);
        if (ok && port == m_httpsPort) {
            ssl.setAttribute(QStringLiteral("enabled"), QStringLiteral("true"));
            return;
        }
    }
    QDomElement cert = m_config.document().createElement(QStringLiteral("cert"));
    cert.setAttribute(QStringLiteral("port"), QString::number(m_httpsPort));
    cert.setAttribute(QStringLiteral("enabled"), QStringLiteral("true"));
    cert.setAttribute(QStringLiteral("cert_name"), QLatin1String(kDefaultCertName));
    cert.setAttribute(QStringLiteral("privateKeyPass"), QString());
    cert.setAttribute(QStringLiteral("ignoreSelfSignSsl"), ignoreSelfSign);
    cert.setAttribute(QStringLiteral("dir"), dirText.isEmpty() ? QLatin1String(kDefaultSslDir) : dirText);
    ssl.appendChild(cert);
}

// One element that loads is enough. Failure is reported only in the log, since nothing is
// returned.
void VornServer::loadCertificates(const QDomElement& ssl)
{
    bool loaded = false;
    for (const QDomElement& cert : certElements(ssl)) {
        if (!VornServerSettings::isOn(cert.attribute(QStringLiteral("enabled"))))
            continue;
        QString portText = cert.attribute(QStringLiteral("port"));
        // An element without a port counts as 8080, so it is used only when m_httpsPort is 8080.
        if (portText.isEmpty()) {
            VLOG(QStringLiteral("https ") + tr("port по умолчанию %1").arg(QLatin1String(kDefaultCertPort)), 0);
            portText = QLatin1String(kDefaultCertPort);
        }
        if (quint16(portText.toUInt()) != m_httpsPort)
            continue;
        // A missing attribute means "vorn". One that is present but empty passes an empty name,
        // which lets loadCertificate take any key file in the directory.
        const QString certName = cert.hasAttribute(QStringLiteral("cert_name")) ? cert.attribute(QStringLiteral("cert_name"))
                                                                                : QLatin1String(kDefaultCertName);
        const QString dirText = cert.attribute(QStringLiteral("dir"));
        const QString dir = dirText.isEmpty() ? m_sslDir : VornServerSettings::absoluteForm(dirText);
        if (loadCertificate(QDir(dir), certName, cert.attribute(QStringLiteral("privateKeyPass")).toUtf8()))
            loaded = true;
    }
    if (!loaded) {
        VLOG(tr("не найдены файлы!!! Сервер будет работать в незащищенном режиме!"), 0);
        VLOG(tr("проверьте наличие необходимых файлов для SSL шифрования"), -1);
        return;
    }
    VLOG(tr("сервер в режиме SSL шифрования"), 1);
    VLOG(tr("открыт порт %1 для прослушивания").arg(m_httpsPort), 1);
}

// Installs the first usable pair in name order and stops. A pair that fails to load is logged and
// the search goes on, so a broken file does not hide a good one after it.
bool VornServer::loadCertificate(const QDir& dir, const QString& certName, const QByteArray& passPhrase)
{
    const QStringList keyFiles = dir.entryList({QStringLiteral("*.key")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : keyFiles) {
        const QFileInfo keyInfo(dir.filePath(name));
        if (keyInfo.suffix().compare(QLatin1String("key"), Qt::CaseInsensitive) != 0)
            continue;
        // completeBaseName drops only the last suffix: for the name "vorn", vorn.key matches and
        // vorn.old.key does not, its base being "vorn.old".
        if (!certName.isEmpty() && keyInfo.completeBaseName() != certName)
            continue;
        const QString certPath = certificateFileFor(dir, keyInfo);
        if (certPath.isEmpty())
            continue;
        QFile keyFile(keyInfo.absoluteFilePath());
        // A file that cannot be opened, a wrong pass phrase and a key that is not RSA in PEM form
        // all end as a null key, so one check covers them.
        const QSslKey key = keyFile.open(QIODevice::ReadOnly)
            ? QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey, passPhrase)
            : QSslKey();
        if (key.isNull()) {
            VLOG(tr("ошибка установки ключа") + QStringLiteral(": ") + keyInfo.absoluteFilePath(), -1);
            continue;
        }
        QFile certFile(certPath);
        const QSslCertificate certificate =
            certFile.open(QIODevice::ReadOnly) ? QSslCertificate(&certFile, QSsl::Pem) : QSslCertificate();
        if (certificate.isNull()) {
            VLOG(tr("ошибка установки сертификата") + QStringLiteral(": ") + certPath, -1);
            continue;
        }
        installCertificate(key, certificate, keyInfo.absoluteFilePath(), certPath);
        return true;
    }
    return false;
}

void VornServer::installCertificate(const QSslKey& key, const QSslCertificate& certificate, const QString& keyPath,
                                    const QString& certPath)
{
    VornHttpServer* listener = m_listeners.value(m_httpsPort);
    const bool reused = listener != nullptr;
    if (!reused)
        listener = new VornHttpServer(this);
    listener->setObjectName(QStringLiteral("server_https_%1").arg(m_httpsPort));
    listener->setPrivateKey(key);
    listener->setCertificate(certificate);
    listener->setMaxPendingConnections(m_maxPendingConnections);
    // Must follow setCertificate, because the block reads issuer and subject back from the
    // listener. It is built from threshold 4 upwards.
    if (logThreshold() > kCertBlockThreshold)
        logCertificateBlock(listener, keyPath, certPath);
    if (!reused) {
        connect(listener, &QObject::destroyed, this, &VornServer::del);
        m_listeners.insert(m_httpsPort, listener);
        return;
    }
    m_https = true;
    m_sslKey = key;
    m_sslCertificate = certificate;
}

// The block repeats its separator, so series folding stays off.
void VornServer::logCertificateBlock(const VornHttpServer* listener, const QString& keyPath, const QString& certPath)
{
    const auto line = [this](const QString& text) { logMsg(this, __FILE__, __LINE__, "setUpHttps", text, 3, false); };
    const QString separator = QLatin1String(kSeparator);
    line(separator);
    line(QStringLiteral("PrivateKey:  %1").arg(keyPath));
    line(QStringLiteral("Certificate: %1").arg(certPath));
    line(separator);
    // Empty fields are left out, so the number of rows depends on the certificate.
    for (const CertField& field : kCertFields) {
        const QString value = listener->certIssuerInfo(field.info);
        if (!value.isEmpty())
            line(QStringLiteral("issuerInfo ") + QLatin1String(field.label) + value);
    }
    line(separator);
    for (const CertField& field : kCertFields) {
        const QString value = listener->certSubjectInfo(field.info);
        if (!value.isEmpty())
            line(QStringLiteral("subjectInfo ") + QLatin1String(field.label) + value);
    }
    line(separator);
}
