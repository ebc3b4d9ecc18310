/*
 * Looks through a directory for an RSA private key and a certificate whose file name shares its
 * base, and loads both from PEM. find() takes candidates from keyFiles(), pairs each with
 * certificateFor() and returns the first pair that loads, reporting files that do not. The two
 * text functions word the outcome for the user.
 */
#include "vornkeypairfinder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The order is the order of preference, and notFoundText() lists the names in it.
const char* const kCertificateSuffixes[] = {".crt", ".cer", ".csr", ".pem"};

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    // An unreadable file gives empty content, which find() then reports as a key or certificate
    // that does not load.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QFileInfoList keyFiles(const QDir& dir, const VornKeyPairFinder::Search& search)
{
    if (search.match == VornKeyPairFinder::NameMatch::Filter) {
        // Here the name is part of a wildcard pattern, so a name such as "ab*" can select several
        // keys.
        const QString filter = (search.name.isEmpty() ? QStringLiteral("*") : search.name) + QStringLiteral(".key");
        return dir.entryInfoList({filter}, QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    }
    QFileInfoList taken;
    for (const QFileInfo& file : dir.entryInfoList({QStringLiteral("*.key")}, QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        if (file.suffix().compare(QLatin1String("key"), Qt::CaseInsensitive) == 0
            && (search.name.isEmpty() || file.completeBaseName() == search.name))
            taken << file;
    }
    return taken;
}

QString certificateFor(const QDir& dir, const QFileInfo& keyFile, VornKeyPairFinder::NameMatch match)
{
    // The base ends at the first dot: site.old.key looks for site.crt, then site.cer and so on.
    // The first file that exists is taken; if it does not load, the other suffixes are not tried
    // for this key.
    const QString base = keyFile.fileName().section(QLatin1Char('.'), 0, 0);
    for (const char* suffix : kCertificateSuffixes) {
        const QString name = base + QLatin1String(suffix);
        const QString path = match == VornKeyPairFinder::NameMatch::Exact ? dir.filePath(name) : dir.absoluteFilePath(name);
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

} // namespace

VornKeyPairFinder::Pair VornKeyPairFinder::find(const Search& search, const Report& report)
{
    const QDir dir(search.dir);
    Pair pair;
    for (const QFileInfo& keyFile : keyFiles(dir, search)) {
        const QString certificatePath = certificateFor(dir, keyFile, search.match);
        // A key without a certificate beside it is passed over without a report.
        if (certificatePath.isEmpty())
            continue;
        // The paths are set before loading, so after a failed search they name the last pair
        // tried, while key and certificate stay null. Callers must test those, not the paths.
        pair.keyPath = keyFile.absoluteFilePath();
        pair.certificatePath = certificatePath;
        const QSslKey key(contentOf(pair.keyPath), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey, search.passPhrase);
        if (key.isNull()) {
            report(Failure::Key, pair.keyPath);
            continue;
        }
        const QSslCertificate certificate(contentOf(certificatePath), QSsl::Pem);
        if (certificate.isNull()) {
            report(Failure::Certificate, certificatePath);
            continue;
        }
        pair.key = key;
        pair.certificate = certificate;
        return pair;
    }
    return pair;
}

QString VornKeyPairFinder::notFoundText(const Search& search)
{
    const QString keyName = (search.name.isEmpty() ? QStringLiteral("*") : search.name) + QStringLiteral(".key");
    const QString base = search.name.isEmpty() ? QStringLiteral("*") : search.name.section(QLatin1Char('.'), 0, 0);
    QStringList certificates;
    for (const char* suffix : kCertificateSuffixes)
        certificates << base + QLatin1String(suffix);
    // The last name is split off to stand after the "or" of the sentence. For the name site.old
    // the key is site.old.key and the certificates are site.crt, site.cer, site.csr, or site.pem.
    const QString last = certificates.takeLast();
    return QCoreApplication::translate("VornKeyPairFinder", "в каталоге %1 нет годной пары из ключа %2 и сертификата %3 или %4")
        .arg(QDir(search.dir).absolutePath(), keyName, certificates.join(QStringLiteral(", ")), last);
}

QString VornKeyPairFinder::failureText(Failure failure, const QString& path)
{
    const char* text = failure == Failure::Key ? "ошибка установки ключа" : "ошибка установки сертификата";
    return QCoreApplication::translate("VornKeyPairFinder", text) + QStringLiteral(": ") + path;
}
