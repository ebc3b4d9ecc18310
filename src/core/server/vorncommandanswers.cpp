/*
 * Turns one message from a command connection into a reply, and tells the caller whether to halt
 * or restart afterwards. answer() ignores connections the channel has not accepted, settles a halt
 * or a possible restart itself, and passes the rest to answerText(), which asks the server's
 * queries or, through postAnswer(), a live post. The reply also ends the connection, so a command
 * and its answer are one exchange.
 */
#include "vorncommandanswers.h"

#include "vornchannelcommand.h"
#include "vorninfoqueries.h"
#include "vornpost.h"
#include "vornserverlog.h"
#include "vornserverparts.h"

namespace {

const char kServerHint[] = "server.info('ask')";
const char kPostHint[] = "post.info('ask')";

} // namespace

VornCommandAnswers::VornCommandAnswers(QObject* owner, VornServerParts& parts, VornInfoQueries& info)
    : m_owner(owner), m_parts(parts), m_info(info)
{
}

VornCommandAnswers::Next VornCommandAnswers::answer(const QVariant& var, quintptr socketDescriptor)
{
    VornCommandChannel* channel = m_parts.channel;
    if (!channel || !channel->accepts(socketDescriptor))
        return Next::Nothing;
    const VornChannelCommand command = VornChannelCommand::parse(var);
    // A restart is carried out only when the server is Initialized. Before that it goes on to
    // answerText(), and the client gets the current status text instead of "OK".
    const bool restart = command.kind == VornChannelCommand::Restart && m_parts.state.status == VornStatus::Initialized;
    if (command.kind == VornChannelCommand::Halt || restart) {
        // reply() only queues the answer to the channel's thread, so it may not have been sent yet
        // when Halt or Restart is returned.
        channel->reply(socketDescriptor, QStringLiteral("OK"));
        return restart ? Next::Restart : Next::Halt;
    }
    channel->reply(socketDescriptor, answerText(var));
    return Next::Nothing;
}

QString VornCommandAnswers::answerText(const QVariant& var)
{
    const VornChannelCommand command = VornChannelCommand::parse(var);
    // Shows the value with its type: an int 5 is logged as "(5) int".
    const QString refused = QStringLiteral("(%1) %2").arg(var.toString(), QLatin1String(var.typeName()));
    switch (command.kind) {
    case VornChannelCommand::NotText:
        VLOG_OWNER(tr("команда '%1' нераспознана").arg(refused), 0);
        return QStringLiteral("false");
    case VornChannelCommand::Restart:
        return VornStatus::text(m_parts.state.status);
    case VornChannelCommand::Halt:
        return QStringLiteral("OK");
    case VornChannelCommand::PostQuery:
        return postAnswer(command.post, command.key);
    case VornChannelCommand::ServerQuery:
        break;
    }
    QString answer = VornChannelCommand::answerText(m_info.answer(command.text, nullptr), QLatin1String(kServerHint),
                                                    QStringLiteral("ask"));
    if (answer.isEmpty()) {
        VLOG_OWNER(tr("команда '%1' нераспознана").arg(refused), 0);
        return QStringLiteral("false");
    }
    if (command.text == QLatin1String("ask"))
        answer = VornChannelCommand::keysByLine(answer, true);
    return answer;
}

QString VornCommandAnswers::postAnswer(const QString& postName, const QString& key)
{
    const QString missing = tr("пост '%1' %2").arg(postName, tr("не найден"));
    VornPost* post = m_parts.posts.livePostNamed(postName);
    if (!post)
        return missing;
    QString answer = VornChannelCommand::answerText(post->info(key), QLatin1String(kPostHint), QStringLiteral("post:ask"));
    // An empty answer from a live post is reported with the same text as a post that does not
    // exist.
    if (answer.isEmpty())
        return missing;
    if (key == QLatin1String("ask"))
        answer = VornChannelCommand::keysByLine(answer, false);
    return answer;
}
