#ifndef PGTESTCLUSTER_H
#define PGTESTCLUSTER_H

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A private PostgreSQL cluster for one test program: made with initdb in a
// temporary folder, listening on a Unix socket in that folder only, with a
// trusted superuser. Run as root, the server runs as the postgres user.
class PgTestCluster
{
public:
    ~PgTestCluster();

    // After a stop, starts the same cluster again.
    bool start();
    // Stops the server at once, as a crash or a pulled cable would.
    void stop();

    // What a connection's hostName is set to: the socket folder.
    QString socketDir() const;
    static QString user() { return QStringLiteral("vorn"); }
    static QString database() { return QStringLiteral("postgres"); }
    QString error() const { return m_error; }

private:
    static QString binDir();
    bool runTool(const QString& tool, const QStringList& args);

    QTemporaryDir m_dir;
    QString m_bin;
    QString m_error;
    bool m_initialised = false;
    bool m_running = false;
};

#endif
