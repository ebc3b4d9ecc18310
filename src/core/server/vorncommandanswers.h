#ifndef VORNCOMMANDANSWERS_H
#define VORNCOMMANDANSWERS_H

#include <QCoreApplication>
#include <QString>
#include <QVariant>

class QObject;
class VornInfoQueries;
struct VornServerParts;

// The server's side of the command channel: what a client of the same user
// asks (a restart, a halt, a server or post query), carried out and answered
// in the main thread. What the server does next is the answer's outcome.
class VornCommandAnswers
{
    Q_DECLARE_TR_FUNCTIONS(VornServer)

public:
    enum class Next { Nothing, Halt, Restart };
    // How long an asked restart waits, so that its answer goes out first.
    static constexpr int kRestartDelayMs = 50;

    // owner: the server, which the answers log as; info answers the
    // server's queries.
    VornCommandAnswers(QObject* owner, VornServerParts& parts, VornInfoQueries& info);

    // A command that arrived on the connection of that socket descriptor,
    // answered; Halt and Restart are answered "OK" and left to the server.
    Next answer(const QVariant& var, quintptr socketDescriptor);

private:
    QString answerText(const QVariant& var);
    QString postAnswer(const QString& postName, const QString& key);

    QObject* const m_owner;
    VornServerParts& m_parts;
    VornInfoQueries& m_info;
};

#endif
