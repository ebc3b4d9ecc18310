#include "vorntcpservertls.h"

#include <QCoreApplication>
#include <QDir>
#include <QtNetwork/QSslSocket>

namespace {

constexpr int kPathLevel = 3;

QString tr(const char* text)
{
    return QCoreApplication::translate("VORNTcpServer", text);
}

} // namespace

VornTcpServerTls::VornTcpServerTls(Report report, std::function<bool()> trace)
    : VornServerKeyPair(report, std::move(trace), kPathLevel), m_report(std::move(report))
{
    dir = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../etc/ssl"));
}

bool VornTcpServerTls::applyTo(QSslSocket* socket) const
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
