#ifndef VORNTCPSERVERTLS_H
#define VORNTCPSERVERTLS_H

#include <QString>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslKey>

#include <functional>

class QSslSocket;

// The TLS settings of a TCP server: the key and certificate, found as
// "<name>.key" beside a certificate of the same base name in a folder and
// put on every socket the server accepts, and the peer verification its
// client threads report.
class VORNTcpServerTls
{
public:
    using Report = std::function<void(const char* function, const QString& text, int level)>;

    VORNTcpServerTls(Report report, std::function<bool()> trace);
    ~VORNTcpServerTls();

    // The first pair in name order whose key (RSA, PEM, under keyPass) and
    // certificate load; name empty for any key file. True when one did.
    bool load(const QString& dir, const QString& name);
    // Puts the protocol, key and certificate on the socket; false, with an
    // error reported, when the socket does not take them.
    bool applyTo(QSslSocket* socket) const;
    void setKeyPass(const QString& pass);

    bool ssl = false;
    int protocol = -1;
    int verifyMode = 0;
    QString dir;
    QString certName;
    QString keyPass;
    QString keyPath;
    QString certPath;
    QSslKey key;
    QSslCertificate certificate;

private:
    void reportOutcome();

    Report m_report;
    std::function<bool()> m_trace;
};

#endif
