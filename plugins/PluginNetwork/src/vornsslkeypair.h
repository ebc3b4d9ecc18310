#ifndef VORNSSLKEYPAIR_H
#define VORNSSLKEYPAIR_H

#include <QString>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslKey>

#include <functional>

// A server's private key and certificate as found in a directory: key
// files "<name>.key" (any name, or the one asked for) in name order, each
// with the first existing "<base>.crt", ".cer", ".csr" or ".pem" beside
// it, base being the key file's name up to its first dot. The first pair
// that loads wins.
class VORNSslKeyPair
{
public:
    // Errors of pairs that do not load (level -1); the search goes on.
    using Report = std::function<void(const QString& text)>;

    bool find(const QString& dir, const QString& baseName, const QString& passPhrase, const Report& report);

    QSslKey key;
    QSslCertificate certificate;
    QString keyPath;
    QString certificatePath;

private:
    static QString certificateFor(const QString& dir, const QString& keyFileName);
};

#endif
