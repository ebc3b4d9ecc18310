/*
 * Searches a directory for a key and certificate that both load, trying candidates in turn and
 * storing the objects only on success. A file that cannot be read counts as empty content, which
 * then fails to load like a malformed one.
 */
#include "vornsslkeypair.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("VORNWebSocketServer", text);
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

QString VORNSslKeyPair::certificateFor(const QString& dir, const QString& keyFileName)
{
    // For "server.local.key" the base is "server", so "server.crt" is tried first.
    const QString base = keyFileName.section(QLatin1Char('.'), 0, 0);
    for (const char* extension : {".crt", ".cer", ".csr", ".pem"}) {
        const QString candidate = QDir(dir).absoluteFilePath(base + QLatin1String(extension));
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return QString();
}

bool VORNSslKeyPair::find(const QString& dir, const QString& baseName, const QString& passPhrase,
                          const Report& report)
{
    const QString filter = baseName.isEmpty() ? QStringLiteral("*.key") : baseName + QStringLiteral(".key");
    const QDir directory(dir);
    for (const QFileInfo& keyFile : directory.entryInfoList({filter}, QDir::AllEntries | QDir::NoDotAndDotDot,
                                                            QDir::Name | QDir::IgnoreCase)) {
        const QString certificateFile = certificateFor(dir, keyFile.fileName());
        // A key without a certificate beside it is passed over with no report.
        if (certificateFile.isEmpty())
            continue;
        // The paths are set before loading, so after a failed search they name the last pair
        // tried, while key and certificate keep their earlier values.
        keyPath = keyFile.absoluteFilePath();
        certificatePath = certificateFile;
        const QSslKey loadedKey(contentOf(keyPath), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey, passPhrase.toUtf8());
        // A null key exports as empty PEM; a wrong pass phrase or a key that is not RSA ends here.
        if (loadedKey.toPem().isEmpty()) {
            report(tr("ошибка установки ключа") + QStringLiteral(": ") + keyPath);
            continue;
        }
        const QSslCertificate loadedCertificate(contentOf(certificatePath), QSsl::Pem);
        if (loadedCertificate.toPem().isEmpty()) {
            report(tr("ошибка установки сертификата") + QStringLiteral(": ") + certificatePath);
            continue;
        }
        key = loadedKey;
        certificate = loadedCertificate;
        return true;
    }
    return false;
}
