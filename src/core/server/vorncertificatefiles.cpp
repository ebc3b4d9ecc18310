/*
 * Reads and completes the cert elements below ssl, loads key pairs from a folder and adds root
 * certificates to the default TLS configuration. The element helpers work directly on the DOM they
 * are given, and loadPair reports to the log through the owner. loadRootCertificates passes the
 * files it finds to loadCaCert and then sets rootCertsLoaded, which prevents a second run and also
 * changes how loadCaCert treats a missing file. That flag, s_systemListed and the default
 * configuration belong to the process, not to one object.
 */
#include "vorncertificatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslSocket>
#include <QtXml/QDomDocument>
#include <QtXml/QDomElement>

#include "vornkeypairfinder.h"
#include "vornserverlog.h"
#include "vornserverprocess.h"
#include "vornserversettings.h"

namespace {

const char* const kRootCertNames[] = {"ca", "ca1", "ca2"};
const char* const kRootCertSuffixes[] = {"crt", "cer", "csr", "pem"};

// Whether the default configuration lists the system's certificates.
bool s_systemListed = false;

// The default configuration, the system's certificates added unless listed.
QSslConfiguration withSystemCertificates(bool listed)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // setCaCertificates replaces the whole list, so the present entries are joined with the
    // system's ones to keep them.
    if (!listed)
        config.setCaCertificates(config.caCertificates() + QSslConfiguration::systemCaCertificates());
    s_systemListed = true;
    return config;
}

} // namespace

VornCertificateFiles::VornCertificateFiles(QObject* owner) : m_owner(owner)
{
}

QList<QDomElement> VornCertificateFiles::certElements(const QDomElement& ssl)
{
    // Takes direct children only. A QDomElement is a handle to its node, so attributes set through
    // the returned list change the document itself.
    QList<QDomElement> list;
    for (QDomElement cert = ssl.firstChildElement(QStringLiteral("cert")); !cert.isNull();
         cert = cert.nextSiblingElement(QStringLiteral("cert")))
        list.append(cert);
    return list;
}

quint16 VornCertificateFiles::configuredPort(const QDomElement& ssl)
{
    for (const QDomElement& cert : certElements(ssl)) {
        bool ok = false;
        const uint port = cert.attribute(QStringLiteral("port")).toUInt(&ok);
        // Text that is no number clears ok, and 65535 is left out because it is kChooseFreePort
        // itself. An enabled element with port 0 followed by an enabled one with 8443 gives 8443.
        if (ok && port >= 1 && port < kChooseFreePort && VornServerSettings::isOn(cert.attribute(QStringLiteral("enabled"))))
            return quint16(port);
    }
    return kChooseFreePort;
}

// The document is passed by value but shares its tree with the caller's, so the element created
// here belongs to the same document as ssl.
void VornCertificateFiles::ensureCertElement(QDomDocument document, QDomElement& ssl, quint16 port,
                                             const QString& dirText)
{
    const QString ignoreSelfSign = ssl.attribute(QStringLiteral("ignoreSelfSignSsl"));
    for (QDomElement cert : certElements(ssl)) {
        // An attribute that is present but empty counts as missing and is filled in.
        if (cert.attribute(QStringLiteral("ignoreSelfSignSsl")).isEmpty())
            cert.setAttribute(QStringLiteral("ignoreSelfSignSsl"), ignoreSelfSign);
        bool ok = false;
        const uint certPort = cert.attribute(QStringLiteral("port")).toUInt(&ok);
        if (ok && certPort == port) {
            ssl.setAttribute(QStringLiteral("enabled"), QStringLiteral("true"));
            return;
        }
    }
    QDomElement cert = document.createElement(QStringLiteral("cert"));
    cert.setAttribute(QStringLiteral("port"), QString::number(port));
    cert.setAttribute(QStringLiteral("enabled"), QStringLiteral("true"));
    cert.setAttribute(QStringLiteral("cert_name"), QLatin1String(kDefaultCertName));
    cert.setAttribute(QStringLiteral("privateKeyPass"), QString());
    cert.setAttribute(QStringLiteral("ignoreSelfSignSsl"), ignoreSelfSign);
    cert.setAttribute(QStringLiteral("dir"), dirText.isEmpty() ? QLatin1String(kDefaultDir) : dirText);
    ssl.appendChild(cert);
}

VornCertificateFiles::Pair VornCertificateFiles::loadPair(const QDir& dir, const QString& certName,
                                                          const QByteArray& passPhrase) const
{
    QStringList failures;
    const VornKeyPairFinder::Search search {dir.path(), certName, passPhrase, VornKeyPairFinder::NameMatch::Exact};
    const VornKeyPairFinder::Pair found = VornKeyPairFinder::find(
        search, [&failures](VornKeyPairFinder::Failure failure, const QString& path) {
            failures << VornKeyPairFinder::failureText(failure, path);
        });
    // Logged even when a later pair did load, so the user learns why a file was passed over.
    for (const QString& failure : failures)
        VLOG_OWNER(failure, -1);
    if (!found.loaded()) {
        // The names the configuration asks for ("vorn" unless cert_name
        // says otherwise) are not what a user tends to have in the folder.
        VLOG_OWNER(VornKeyPairFinder::notFoundText(search), 0);
        return Pair();
    }
    return {found.key, found.certificate, found.keyPath, found.certificatePath};
}

// Decoding the system's certificates takes longer than the rest of the
// start. Until a list of the process's own is set, the TLS library looks
// them up itself when a client first checks a peer; a list of its own
// carries them beside its certificates.
void VornCertificateFiles::loadRootCertificates()
{
    VornServerProcess& process = VornServerProcess::instance();
    if (process.rootCertsLoaded)
        return;
    // Three names with four suffixes make twelve candidates, such as ca1.pem, and each one present
    // is added. The path is relative to the current directory, which must be right before the
    // first call, as there is no second search.
    for (const char* certName : kRootCertNames) {
        for (const char* suffix : kRootCertSuffixes) {
            const QString path = QDir::current().absoluteFilePath(
                QStringLiteral("../etc/ssl/root_cert/%1.%2").arg(QLatin1String(certName), QLatin1String(suffix)));
            if (QFileInfo::exists(path) && QSslSocket::supportsSsl())
                loadCaCert(path);
        }
    }
    // Set after the loop, so a file that disappears between the check and loadCaCert leaves the
    // configuration alone. It is set even if no file was found.
    process.rootCertsLoaded = true;
}

void VornCertificateFiles::loadCaCert(const QString& cert)
{
    QFile file(cert);
    QSslConfiguration config;
    if (!cert.isEmpty() && file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return;
        // QSslCertificate takes the first certificate it finds in the data, so a bundle
        // contributes just that one.
        const QSslCertificate certificate(file.readAll(), QSsl::Pem);
        if (certificate.isNull())
            return;
        // The first file to load brings the system's certificates with it; later ones find
        // s_systemListed set and add only their own.
        config = withSystemCertificates(s_systemListed);
        config.setCaCertificates(config.caCertificates() << certificate);
    } else if (VornServerProcess::instance().rootCertsLoaded) {
        // Passing false appends the system's certificates whatever s_systemListed says.
        config = withSystemCertificates(false);
    } else {
        return;
    }
    // Applies to connections made from now on; existing ones keep the configuration they have.
    QSslConfiguration::setDefaultConfiguration(config);
}
