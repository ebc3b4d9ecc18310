#include "vorntcpservertls.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtNetwork/QSslSocket>

#include "vorn_sslutils.h"

namespace {

const char* const kCertificateExtensions[] = {".crt", ".cer", ".csr", ".pem"};
const QChar kWipe(0x00AA);

QString tr(const char* text)
{
    return QCoreApplication::translate("VORNTcpServer", text);
}

QByteArray fileBytes(const QString& name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

VORNTcpServerTls::VORNTcpServerTls(Report report, std::function<bool()> trace)
    : dir(QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../etc/ssl")))
    , m_report(std::move(report))
    , m_trace(std::move(trace))
{
}

VORNTcpServerTls::~VORNTcpServerTls()
{
    keyPass.fill(kWipe);
}

void VORNTcpServerTls::setKeyPass(const QString& pass)
{
    keyPass.fill(kWipe);
    keyPass = pass;
}

bool VORNTcpServerTls::load(const QString& folder, const QString& name)
{
    if (!QFileInfo::exists(folder)) {
        m_report("sslDir", tr("не найден каталог!!! %1").arg(tr("Поддержки SSL не будет!")), 0);
        return ssl;
    }
    ssl = false;
    const QDir directory(folder);
    const QString filter = QStringLiteral("%1.key").arg(name.isEmpty() ? QStringLiteral("*") : name);
    const QFileInfoList keys = directory.entryInfoList({filter}, QDir::AllEntries | QDir::NoDotAndDotDot,
                                                       QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& keyFile : keys) {
        QString certFile;
        for (const char* extension : kCertificateExtensions) {
            const QString candidate = directory.absoluteFilePath(keyFile.baseName() + QLatin1String(extension));
            if (QFileInfo::exists(candidate)) {
                certFile = candidate;
                break;
            }
        }
        if (!certFile.isEmpty() && loadPair(folder, keyFile.absoluteFilePath(), certFile)) {
            certName = keyFile.baseName();
            break;
        }
    }
    reportOutcome();
    return ssl;
}

bool VORNTcpServerTls::loadPair(const QString& folder, const QString& keyFile, const QString& certFile)
{
    keyPath = keyFile;
    certPath = certFile;
    dir = folder;
    const QSslKey loadedKey(fileBytes(keyFile), QSsl::Rsa, QSsl::Pem, QSsl::PrivateKey, keyPass.toUtf8());
    if (loadedKey.toPem().isEmpty()) {
        m_report("sslDir", tr("ошибка установки ключа") + QStringLiteral(": ") + keyFile, -1);
        return false;
    }
    const QSslCertificate loadedCertificate(fileBytes(certFile), QSsl::Pem);
    if (loadedCertificate.toPem().isEmpty()) {
        m_report("sslDir", tr("ошибка установки сертификата") + QStringLiteral(": ") + certFile, -1);
        return false;
    }
    key = loadedKey;
    certificate = loadedCertificate;
    if (m_trace())
        m_report("sslDir", QStringLiteral("certInfo:\n") + VORN_SSLUtils::certInfo(certificate, keyPath, certPath), 1);
    ssl = true;
    return true;
}

void VORNTcpServerTls::reportOutcome()
{
    if (ssl) {
        if (protocol == QSsl::UnknownProtocol)
            protocol = QSsl::TlsV1_2OrLater;
        if (m_trace()) {
            m_report("sslDir", tr("сервер в режиме SSL шифрования"), 1);
            m_report("sslDir", tr("приватный ключ:  %1").arg(keyPath), 3);
            m_report("sslDir", tr("сертификат: %1").arg(certPath), 3);
        }
        return;
    }
    certName.clear();
    m_report("sslDir", tr("не найдены файлы!!! Сервер будет работать в незащищенном режиме!"), 0);
    m_report("sslDir", tr("проверьте наличие необходимых файлов для SSL шифрования"), -1);
    m_report("sslDir", tr("не найдены файлы %1 !!! %2").arg(QStringLiteral("*.key *.crt"), tr("Поддержки SSL не будет!")), 0);
}

bool VORNTcpServerTls::applyTo(QSslSocket* socket) const
{
    if (!ssl || key.isNull() || certificate.isNull())
        return true;
    socket->setProtocol(QSsl::SslProtocol(protocol));
    socket->setPrivateKey(key);
    if (socket->privateKey().toPem().isEmpty()) {
        m_report("setSslPrivateKey", tr("ошибка установки ключа"), -1);
        return false;
    }
    socket->setLocalCertificate(certificate);
    if (socket->localCertificate().toPem().isEmpty()) {
        m_report("setSslPrivateKey", tr("ошибка установки сертификата"), -1);
        return false;
    }
    return true;
}
