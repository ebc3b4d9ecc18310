#ifndef VORNUILINK_H
#define VORNUILINK_H

#include <QObject>
#include <QVariant>

class VORNLocalClient;

// The loader's link to its driver: the network library's local client with
// the loader's outgoing level filter. A message leaves only when its level
// is below the threshold; the client's own error lines (level 0) and its
// traffic and debug lines (1 and 3, while its trace is on) go to the driver
// as diagnostic texts through the same filter.
class VornUiLink : public QObject
{
    Q_OBJECT
public:
    explicit VornUiLink(QObject* parent);

    // Connects and checks that the server is the loader's own parent
    // process running as the same user: a form answers only the driver that
    // started it.
    bool open(const QString& serverName, int timeoutMs);
    bool isConnected() const;
    void send(const QVariant& message, int level);
    void close();

    int threshold() const { return m_threshold; }
    void setThreshold(int level) { m_threshold = level; }
    void silence();

signals:
    void readyRead(const QVariant& message);
    void disconnected();

private:
    bool serverIsParent() const;
    void sendDiagnostic(const char* file, int line, const char* function, const QString& text, int level);

    VORNLocalClient* m_client = nullptr;
    int m_threshold = 0;
};

#endif
