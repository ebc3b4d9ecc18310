#ifndef VORNKEYPAIRFINDER_H
#define VORNKEYPAIRFINDER_H

#include <QByteArray>
#include <QString>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslKey>

#include <functional>

// The search for a private key and its certificate in a folder, the one of
// the host's HTTPS set-up and of the TCP and WebSocket servers: key files
// in name order (letter case ignored), each with the first existing
// "<base>.crt", ".cer", ".csr" or ".pem" beside it, base being the key
// file's name up to its first dot. The key is read as an RSA key in PEM
// form under the pass phrase, the certificate in PEM form; the first pair
// that loads wins, and each one that does not is reported and passed over.
class VornKeyPairFinder
{
public:
    // How a name picks its key file.
    enum class NameMatch
    {
        // The scripts' servers: any entry whose name matches the filter
        // "<name>.key" ("*.key" for an empty name), letter case ignored.
        Filter,
        // The host: files matching "*.key" whose suffix is "key" in any
        // letter case and, for a name, whose name without its last suffix
        // is that name exactly; the certificate's path as the folder reads.
        Exact,
    };
    enum class Failure { Key, Certificate };
    using Report = std::function<void(Failure failure, const QString& path)>;

    struct Search
    {
        QString dir;
        QString name;
        QByteArray passPhrase;
        NameMatch match;
    };

    struct Pair
    {
        QSslKey key;
        QSslCertificate certificate;
        // The files of the last key file tried: those of the pair once it
        // loaded, empty when no key file had a certificate beside it.
        QString keyPath;
        QString certificatePath;
        bool loaded() const { return !key.isNull() && !certificate.isNull(); }
    };

    VornKeyPairFinder() = delete;

    static Pair find(const Search& search, const Report& report);
    // "ошибка установки ключа: <path>" and its certificate twin.
    static QString failureText(Failure failure, const QString& path);
    // The line that tells a user whose pair was not found where it was
    // looked for and under which file names.
    static QString notFoundText(const Search& search);
};

#endif
