#include "vorncommandanswers.h"

#include <QTimer>

#include "vornchannelcommand.h"
#include "vornpost.h"
#include "vornserver.h"
#include "vornserverlog.h"
#include "vornserverparts.h"

namespace {

constexpr int kRestartDelayMs = 50;
const char kServerHint[] = "server.info('ask')";
const char kPostHint[] = "post.info('ask')";

} // namespace

VornCommandAnswers::VornCommandAnswers(VornServer& server, VornServerParts& parts)
    : m_owner(&server), m_parts(parts)
{
}

void VornCommandAnswers::answer(const QVariant& var, quintptr socketDescriptor)
{
    VornCommandChannel* channel = m_parts.channel;
    if (!channel || !channel->accepts(socketDescriptor))
        return;
    const VornChannelCommand command = VornChannelCommand::parse(var);
    if (command.kind == VornChannelCommand::Halt) {
        channel->reply(socketDescriptor, QStringLiteral("OK"));
        m_owner->waitEvalFinish();
        return;
    }
    channel->reply(socketDescriptor, answerText(var));
}

QString VornCommandAnswers::answerText(const QVariant& var)
{
    const VornChannelCommand command = VornChannelCommand::parse(var);
    const QString refused = QStringLiteral("(%1) %2").arg(var.toString(), QLatin1String(var.typeName()));
    switch (command.kind) {
    case VornChannelCommand::NotText:
        VLOG_OWNER(tr("команда '%1' нераспознана").arg(refused), 0);
        return QStringLiteral("false");
    case VornChannelCommand::Restart:
        if (m_parts.state.status != VornStatus::Initialized)
            return m_owner->status();
        QTimer::singleShot(kRestartDelayMs, m_owner, &VornServer::restart);
        return QStringLiteral("OK");
    case VornChannelCommand::Halt:
        return QStringLiteral("OK");
    case VornChannelCommand::PostQuery:
        return postAnswer(command.post, command.key);
    case VornChannelCommand::ServerQuery:
        break;
    }
    QString answer = VornChannelCommand::answerText(m_owner->info(command.text), QLatin1String(kServerHint),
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
    if (answer.isEmpty())
        return missing;
    if (key == QLatin1String("ask"))
        answer = VornChannelCommand::keysByLine(answer, false);
    return answer;
}
