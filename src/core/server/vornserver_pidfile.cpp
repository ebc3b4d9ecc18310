/*
 * Names, writes and removes the pid file, and keeps the server's lists of TCP and UDP ports. The
 * path actually written is held in m_pidFile, so removal works from that record and not from a
 * name computed again. The add methods keep the port lists sorted and free of duplicates.
 */
#include "vornserver.h"

#include <algorithm>

#include <QCoreApplication>

#include "vornpidfile.h"
#include "vornprocess.h"

QString VornServer::pidFileName() const
{
    QString instance;
    // A named service is identified by its name alone, anything else by application name and port.
    // VornGui on HTTP port 8080 gives Vorn-VornGui-8080.pid; the HTTPS port is used only when the
    // HTTP port is 0.
    if (VornProcess::isService() && !VornProcess::appOrServiceName().isEmpty()) {
        instance = VornProcess::appOrServiceName();
    } else {
        const QString app = QCoreApplication::applicationName();
        instance = QStringLiteral("%1-%2").arg(app.isEmpty() ? QStringLiteral("VornGui") : app)
                       .arg(m_httpPort != 0 ? m_httpPort : m_httpsPort);
    }
    // A slash left in the name would be read as a directory in the path.
    instance.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return QDir::tempPath() + QStringLiteral("/%1-%2.pid").arg(QStringLiteral("Vorn"), instance);
}

void VornServer::writePidFile()
{
    const QString path = pidFileName();
    m_pidFile = VornPidFile::write(path) ? path : QString();
}

void VornServer::removePidFile()
{
    if (!m_pidFile.isEmpty())
        VornPidFile::removeOwn(m_pidFile);
    m_pidFile.clear();
}

void VornServer::aTcp(quint16 port)
{
    if (!m_tcpPorts.contains(port)) {
        m_tcpPorts.append(port);
        std::sort(m_tcpPorts.begin(), m_tcpPorts.end());
    }
}

void VornServer::rTcp(quint16 port)
{
    m_tcpPorts.removeAll(port);
}

void VornServer::aUdp(quint16 port)
{
    if (!m_udpPorts.contains(port)) {
        m_udpPorts.append(port);
        std::sort(m_udpPorts.begin(), m_udpPorts.end());
    }
}

void VornServer::rUdp(quint16 port)
{
    m_udpPorts.removeAll(port);
}
