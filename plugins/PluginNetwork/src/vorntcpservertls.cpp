/*
 * Loads a server's key pair and puts it on sockets, with one flag deciding whether encryption is
 * in use. A load settles that flag, the paths and the protocol, and later calls for each socket
 * only read them. Messages and the trace switch go through callbacks given at construction.
 */
#include "vorntcpservertls.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtNetwork/QSslSocket>

#include "vorn_sslutils.h"
#include "vornkeypairfinder.h"

namespace {

const QChar kWipe(0x00AA);

QString tr(const char* text)
{
    return QCoreApplication::translate("VORNTcpServer", text);
}

} // namespace

// Both callbacks are called without a check, so neither may be empty. The default folder is
// relative to the executable, not to the working directory.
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

// The folder of the last key file tried becomes the server's, loaded or not.
bool VORNTcpServerTls::load(const QString& folder, const QString& name)
{
    // A missing folder leaves the current state alone: a pair loaded earlier stays in use and the
    // result is still true.
    if (!QFileInfo::exists(folder)) {
        m_report("sslDir", tr("не найден каталог!!! %1").arg(tr("Поддержки SSL не будет!")), 0);
        return ssl;
    }
    // Reset before the search, so a failed reload turns encryption off even though the old key and
    // certificate objects remain.
    ssl = false;
    const VORNKeyPairFinder::Pair pair = VORNKeyPairFinder::find(
        {folder, name, keyPass.toUtf8(), VORNKeyPairFinder::NameMatch::Filter},
        [this](VORNKeyPairFinder::Failure failure, const QString& path) {
            m_report("sslDir", VORNKeyPairFinder::failureText(failure, path), -1);
        });
    if (!pair.keyPath.isEmpty()) {
        keyPath = pair.keyPath;
        certPath = pair.certificatePath;
        dir = folder;
    }
    if (pair.loaded()) {
        key = pair.key;
        certificate = pair.certificate;
        certName = QFileInfo(keyPath).baseName();
        if (m_trace())
            m_report("sslDir", QStringLiteral("certInfo:\n") + VORN_SSLUtils::certInfo(certificate, keyPath, certPath), 1);
        ssl = true;
    }
    reportOutcome();
    return ssl;
}

void VORNTcpServerTls::reportOutcome()
{
    if (ssl) {
        // Only an unset protocol gets the default; one chosen beforehand is kept.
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
    // A server without encryption has nothing to apply, and that counts as success, so false means
    // only a refused key or certificate.
    if (!ssl || key.isNull() || certificate.isNull())
        return true;
    socket->setProtocol(QSsl::SslProtocol(protocol));
    socket->setPrivateKey(key);
    // The setter returns no result, so the key is read back to learn whether the socket took it.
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
