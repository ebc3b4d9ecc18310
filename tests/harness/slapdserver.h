#ifndef SLAPDSERVER_H
#define SLAPDSERVER_H

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A private directory server: Debian's slapd with a configuration file and
// an mdb database of its own in a temp folder, loaded from an LDIF with
// slapadd, listening on the LDAP and LDAPS ports of every address of the
// (private) network namespace. With TLS it offers StartTLS and LDAPS with
// the test CA's server certificate. Its connection log is kept; start()
// returns once the server has accepted a connection on each port.
class SlapdServer
{
public:
    static constexpr const char* kSuffix = "dc=localhost";
    static constexpr const char* kAnnaDn = "uid=anna,ou=people,dc=localhost";
    static constexpr const char* kAnnaPassword = "Anna-pw-7g!x";

    ~SlapdServer() { stop(); }
    bool start(bool tls);
    void stop();
    bool isRunning() const { return m_slapd.state() != QProcess::NotRunning; }
    QString error() const { return m_error; }

    // The connection log so far, and how often a text occurs in it.
    QByteArray log();
    int logCount(const QByteArray& text) { return log().count(text); }

private:
    bool write(const QString& name, const QByteArray& content);
    bool loadData();
    bool acceptsOn(quint16 port);

    QTemporaryDir m_dir;
    QProcess m_slapd;
    QByteArray m_log;
    QString m_error;
};

#endif
