#ifndef VORNSERVERKEYPAIR_H
#define VORNSERVERKEYPAIR_H

#include <QString>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslKey>

#include <functional>

// The private key and certificate of a script's TLS server (TCP or
// WebSocket) and what they are sought by: a folder, the name of the key
// file ("<name>.key", any key file for an empty name) and its pass phrase.
// The owner seeks again in the folder sought last whenever the name or the
// pass phrase changes, so the order in which a script writes the three
// does not matter.
class VornServerKeyPair
{
public:
    using Report = std::function<void(const char* function, const QString& text, int level)>;

    // pathLevel: the level of the trace lines that name the files taken.
    VornServerKeyPair(Report report, std::function<bool()> trace, int pathLevel);
    ~VornServerKeyPair();

    // The first pair in name order whose key (RSA, PEM, under the pass
    // phrase) and certificate load; true when one did. A folder that does
    // not exist changes nothing. A failed search keeps the key and
    // certificate of an earlier success, unused while ssl is false.
    bool seek(QString folder);
    bool sought() const { return !m_soughtFolder.isEmpty(); }
    // The last search loaded a pair.
    bool found() const { return m_found; }
    const QString& soughtFolder() const { return m_soughtFolder; }
    const QString& passPhrase() const { return m_passPhrase; }
    void setPassPhrase(const QString& pass);
    // Where the pair was sought last and under which names.
    QString notFoundText() const;

    bool ssl = false;
    // The owner refuses to start in the clear while no pair is loaded, so
    // a failed search says the server will not start.
    bool required = false;
    // A QSsl::SslProtocol; TLS 1.2 or later once a pair loads, unless set.
    int protocol = -1;
    // The folder in which a key file with its certificate was found last.
    QString dir;
    QString name;
    // The base name of the loaded key file; empty while none is loaded.
    QString foundName;
    QString keyPath;
    QString certPath;
    QSslKey key;
    QSslCertificate certificate;

private:
    void reportOutcome();

    Report m_report;
    std::function<bool()> m_trace;
    int m_pathLevel;
    QString m_passPhrase;
    QString m_soughtFolder;
    bool m_found = false;
};

#endif
