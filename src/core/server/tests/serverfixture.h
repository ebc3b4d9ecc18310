#ifndef SERVERFIXTURE_H
#define SERVERFIXTURE_H

#include <QByteArray>
#include <QString>

class VornServer;

// The tests of the server run from the bin/ folder of an installation tree
// of their own: the server resolves "../etc", "../logs" and its folders
// against its program directory.
namespace ServerTree {

// A configuration with an HTTP port of the listener's choice, include
// folders and a folder word that names no absolute folder.
extern const char* const kConfig;

QString root();
QString path(const QString& relative);
void writeFile(const QString& relative, const QByteArray& content);
void writeConfig(const QByteArray& xml);
// Empties the tree and writes the files that every test reads; points HOME,
// TMPDIR and XDG_DATA_HOME into it.
void prepare();
// The per-test state: log threshold, log series, working directory.
void resetProcess();

}  // namespace ServerTree

// A server of one test, started as the service "Test/Svc" on its own
// configuration and deleted with the fixture, so that no test sees what
// another one left.
class ServerFixture
{
public:
    explicit ServerFixture(const QByteArray& config = ServerTree::kConfig);
    ~ServerFixture();
    ServerFixture(const ServerFixture&) = delete;
    ServerFixture& operator=(const ServerFixture&) = delete;

    VornServer* operator->() const { return server; }

    // The log written since the server was made, or since the last mark.
    void markLog();
    QString newLog() const;

    VornServer* server = nullptr;

private:
    qint64 m_logMark = 0;
};

#endif
