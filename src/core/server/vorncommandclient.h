#ifndef VORNCOMMANDCLIENT_H
#define VORNCOMMANDCLIENT_H

#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <QtNetwork/QLocalSocket>

#include <functional>

class QObject;
class QVariant;
class VORNLocalClient;

// The -cmd mode of a second copy of the program: it sends one command to
// the running host of the same user over the command channel, prints the
// answer on standard output and ends, or answers a single information key
// itself. It never starts a server.
class VornCommandClient
{
    Q_DECLARE_TR_FUNCTIONS(VornServer)
public:
    using Ask = std::function<QVariant(const QString&)>;

    // owner: the server, whose pipe_c_* slots the client's signals reach.
    VornCommandClient(QObject* owner, Ask askServer);

    // The value of -cmd: "<id>:<command>", or one information key.
    void run(const QString& value);

    // The server's slots hand over here.
    void answerArrived(const QVariant& answer, QObject* sender);
    void disconnected(QObject* sender);
    void failed(QLocalSocket::LocalSocketError error);

    static QString errorName(QLocalSocket::LocalSocketError error);
    static void print(const QString& text);

private:
    void answerLocally(const QString& key);
    static void exitLater(int code);

    QObject* m_owner;
    Ask m_askServer;
    QPointer<VORNLocalClient> m_client;
    bool m_answered = false;
};

#endif
