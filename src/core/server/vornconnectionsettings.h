#ifndef VORNCONNECTIONSETTINGS_H
#define VORNCONNECTIONSETTINGS_H

#include <QCoreApplication>
#include <QStringList>

class QObject;
class VornConfigDom;

// The settings that keep too many, idle and slow clients from taking the
// host's descriptors and connections. Each is read from the server element,
// bounded, and written back as it is in force.
class VornConnectionSettings
{
    Q_DECLARE_TR_FUNCTIONS(VornServer)
public:
    VornConnectionSettings(VornConfigDom& config, QObject* logSender);

    // The default connection limit leaves the file limit's reserve free.
    void apply(quint64 fileLimit);

    int maxConnections = 0;
    int maxConnectionsPerAddress = 0;
    int idleTimeoutMs = 0;
    int headTimeoutMs = 0;
    int bodyMinRate = 0;

private:
    int readBounded(const char* key, int fallback, int low, int high);

    VornConfigDom& m_config;
    QObject* m_sender;
};

#endif
