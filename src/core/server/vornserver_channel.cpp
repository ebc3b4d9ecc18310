// The commands of the command channel: what a client of the same user asks,
// carried out and answered in the main thread.

#include "vornserver.h"
#include "vornserver_p.h"

#include "vornchannelcommand.h"
#include "vorncompositequeries.h"
#include "vornpost.h"
#include "vornserverlog.h"

namespace {

constexpr int kRestartDelayMs = 50;
const char kServerHint[] = "server.info('ask')";
const char kPostHint[] = "post.info('ask')";

} // namespace

// Halt is handled here and not in channelAnswer() because the reply must go out before
// waitEvalFinish() begins the shutdown; every other accepted command is answered with the text
// channelAnswer() returns.
void VornServer::pipe_s_in(const QVariant& var, quintptr socketDescriptor)
{
    if (!d->channel || !d->channel->accepts(socketDescriptor))
        return;
    const VornChannelCommand command = VornChannelCommand::parse(var);
    if (command.kind == VornChannelCommand::Halt) {
        d->channel->reply(socketDescriptor, QStringLiteral("OK"));
        waitEvalFinish();
        return;
    }
    d->channel->reply(socketDescriptor, channelAnswer(var));
}

QString VornServer::channelAnswer(const QVariant& var)
{
    const VornChannelCommand command = VornChannelCommand::parse(var);
    // Keeps the value and its type for the log: a QString "abc" becomes "(abc) QString".
    const QString refused = QStringLiteral("(%1) %2").arg(var.toString(), QLatin1String(var.typeName()));
    switch (command.kind) {
    case VornChannelCommand::NotText:
        VLOG(tr("команда '%1' нераспознана").arg(refused), 0);
        return QStringLiteral("false");
    case VornChannelCommand::Restart:
        // Until the server is initialized no restart is scheduled, and the client gets the status
        // text in place of "OK".
        if (d->status != VornStatus::Initialized)
            return status();
        // The timer fires from the event loop, so this call returns and pipe_s_in() hands over the
        // "OK" before restart() runs.
        QTimer::singleShot(kRestartDelayMs, this, &VornServer::restart);
        return QStringLiteral("OK");
    // Only answers; the halt itself is started in pipe_s_in().
    case VornChannelCommand::Halt:
        return QStringLiteral("OK");
    case VornChannelCommand::PostQuery:
        return postChannelAnswer(command.post, command.key);
    case VornChannelCommand::ServerQuery:
        break;
    }
    QString answer = VornChannelCommand::answerText(info(command.text), QLatin1String(kServerHint),
                                                    QStringLiteral("ask"));
    // Empty text counts as an unknown query and gets the same "false" as a command that is not
    // text.
    if (answer.isEmpty()) {
        VLOG(tr("команда '%1' нераспознана").arg(refused), 0);
        return QStringLiteral("false");
    }
    if (command.text == QLatin1String("ask"))
        answer = VornChannelCommand::keysByLine(answer, true);
    return answer;
}

QString VornServer::postChannelAnswer(const QString& postName, const QString& key)
{
    const QString missing = tr("пост '%1' %2").arg(postName, tr("не найден"));
    // postByName() would fall back to the first live post and answer for the wrong one.
    VornPost* post = d->posts.livePostNamed(postName);
    if (!post)
        return missing;
    QString answer = VornChannelCommand::answerText(post->info(key), QLatin1String(kPostHint), QStringLiteral("post:ask"));
    // An empty answer gives the same text as a missing post, so the client cannot tell the two
    // apart.
    if (answer.isEmpty())
        return missing;
    if (key == QLatin1String("ask"))
        answer = VornChannelCommand::keysByLine(answer, false);
    return answer;
}
