#ifndef VORNCOMMANDANSWERS_H
#define VORNCOMMANDANSWERS_H

#include <QCoreApplication>
#include <QString>
#include <QVariant>

class VornServer;
struct VornServerParts;

// The server's side of the command channel: what a client of the same user
// asks (a restart, a halt, a server or post query), carried out and answered
// in the main thread.
class VornCommandAnswers
{
    Q_DECLARE_TR_FUNCTIONS(VornServer)

public:
    VornCommandAnswers(VornServer& server, VornServerParts& parts);

    // A command that arrived on the connection of that socket descriptor.
    void answer(const QVariant& var, quintptr socketDescriptor);

private:
    QString answerText(const QVariant& var);
    QString postAnswer(const QString& postName, const QString& key);

    VornServer* const m_owner;
    VornServerParts& m_parts;
};

#endif
