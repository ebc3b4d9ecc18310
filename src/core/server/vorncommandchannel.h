#ifndef VORNCOMMANDCHANNEL_H
#define VORNCOMMANDCHANNEL_H

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QList>
#include <QString>

#include <future>

class QThread;
class VORNLocalServer;

// The host's side of the command channel: the local server "_pipe_s" on
// the socket of the user's private folder. Every connection is checked
// when it is accepted; one of another user is closed with a log line and
// nothing it sends is carried out; past 32 open at once the oldest is
// closed.
// The server carries out the commands of accepted peers (pipe_s_in) and
// answers through reply.
//
// The local server accepts and reads in a thread of its own, so that a
// "halt" reaches the host while a script holds the main thread: it aborts
// that script before the command is carried out there.
class VornCommandChannel : public QObject
{
    Q_OBJECT
public:
    explicit VornCommandChannel(QObject* owner);
    ~VornCommandChannel() override;

    // Opens once under the id; a channel already open is left as it is.
    // The server's thread starts listening while the caller goes on;
    // finishOpening() waits for the outcome and logs it.
    void beginOpening(quint16 id);
    bool finishOpening();
    bool isListening() const { return m_listening; }
    QString socketPath() const { return m_path; }
    // Whether commands of that connection may run.
    bool accepts(quintptr descriptor) const { return m_accepted.contains(descriptor); }
    // Sends the answer and ends the connection.
    void reply(quintptr descriptor, const QString& answer);

private slots:
    void checkPeer(const QString& serverName, quintptr descriptor);
    void forget(quintptr descriptor);

private:
    static bool fromOwnUser(quintptr descriptor, uint* peer);
    static void abortOnHalt(const QVariant& message, quintptr descriptor);
    void removeClient(quintptr descriptor);

    QObject* m_owner;
    QThread* m_thread;
    QObject* m_holder;
    QPointer<VORNLocalServer> m_server;
    // Oldest first.
    QList<quintptr> m_accepted;
    // Connections were closed to make room since the channel last had some.
    bool m_full = false;
    QString m_path;
    bool m_listening = false;
    std::future<bool> m_opening;
    quint16 m_openingId = 0;
    QString m_openingProblem;
};

#endif
