#ifndef VORNCERTIFICATEFILES_H
#define VORNCERTIFICATEFILES_H

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslKey>

class QDir;
class QDomDocument;
class QDomElement;
class QObject;

// The certificate side of the configuration and the files it names: the
// cert elements below ssl, the key and certificate pairs in their folders
// and the root certificates that every TLS client of the process trusts.
class VornCertificateFiles
{
    Q_DECLARE_TR_FUNCTIONS(VornServer)
public:
    // A key with the certificate of the same base name.
    struct Pair
    {
        QSslKey key;
        QSslCertificate certificate;
        QString keyPath;
        QString certPath;
        bool isNull() const { return key.isNull() || certificate.isNull(); }
    };

    // The port that asks the listener set to pick a free one.
    static constexpr quint16 kChooseFreePort = 65535;
    // Where keys and certificates are, unless ssl or cert says otherwise.
    static constexpr const char* kDefaultDir = "../etc/ssl";
    // The base name of the key and certificate files a cert element names
    // when it has no cert_name.
    static constexpr const char* kDefaultCertName = "vorn";

    explicit VornCertificateFiles(QObject* owner);

    static QList<QDomElement> certElements(const QDomElement& ssl);
    // The port of the first enabled cert element that names one in range,
    // else kChooseFreePort.
    static quint16 configuredPort(const QDomElement& ssl);
    // Enables ssl when a cert element serves port, else appends one with
    // the default certificate name; every element inherits the
    // ignoreSelfSignSsl of ssl unless it has its own.
    static void ensureCertElement(QDomDocument document, QDomElement& ssl, quint16 port, const QString& dirText);

    // The first *.key file of dir (of base name certName unless empty) that
    // has a certificate beside it and loads; null when none does. Files that
    // fail to load are logged and passed over, and a search that finds
    // nothing logs the folder and the file names it looked for.
    Pair loadPair(const QDir& dir, const QString& certName, const QByteArray& passPhrase) const;

    // Once per process: ca, ca1 and ca2 (.crt, .cer, .csr, .pem) of the
    // installation's etc/ssl/root_cert with the system's certificates; with
    // none of these, the TLS library finds the system's ones when a client
    // first checks a peer.
    static void loadRootCertificates();
    // Adds a PEM file to the trusted certificates; an empty or missing name
    // adds the system's certificates again once the roots are loaded.
    static void loadCaCert(const QString& cert);

private:
    QObject* m_owner;
};

#endif
