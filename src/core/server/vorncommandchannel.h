#ifndef VORNCOMMANDCHANNEL_H
#define VORNCOMMANDCHANNEL_H

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

class VORNLocalServer;

// The host's side of the command channel: the local server "_pipe_s" on
// the socket of the user's private folder. Every connection is checked
// when it is accepted; one of another user is closed with a log line and
// nothing it sends is carried out. The server carries out the commands of
// accepted peers (pipe_s_in) and answers through reply.
class VornCommandChannel : public QObject
{
    Q_OBJECT
public:
    explicit VornCommandChannel(QObject* owner);
    ~VornCommandChannel() override;

    // Opens once under the id; a channel already open is left as it is.
    bool open(quint16 id);
    bool isListening() const;
    QString socketPath() const { return m_path; }
    // Whether commands of that connection may run.
    bool accepts(quintptr descriptor) const { return m_accepted.contains(descriptor); }
    // Sends the answer and ends the connection.
    void reply(quintptr descriptor, const QString& answer);

private slots:
    void checkPeer(const QString& serverName, quintptr descriptor);
    void forget(quintptr descriptor);

private:
    QObject* m_owner;
    QPointer<VORNLocalServer> m_server;
    QSet<quintptr> m_accepted;
    QString m_path;
};

#endif
