/*
 * Sorts a client's value into a kind of command and shapes the text that goes back. parse only
 * fills in the fields and leaves running the command to its caller; answerText and keysByLine
 * format answers and hold no state.
 */
#include "vornchannelcommand.h"

#include <QStringList>

#include "vorntextfunctions.h"

namespace {

constexpr int kJsonIndent = 2;

} // namespace

VornChannelCommand VornChannelCommand::parse(const QVariant& value)
{
    VornChannelCommand command;
    if (value.userType() != QMetaType::QString)
        return command;
    command.text = value.toString();
    // The whole text must match, so "restart:" is not a restart but a query to a post of that name
    // with an empty key.
    if (command.text.compare(QLatin1String("restart"), Qt::CaseInsensitive) == 0) {
        command.kind = Restart;
    } else if (command.text.compare(QLatin1String("halt"), Qt::CaseInsensitive) == 0) {
        command.kind = Halt;
    } else if (const int colon = command.text.indexOf(QLatin1Char(':'), 1); colon > 0) {
        // "main:ask:x" gives post "main" and key "ask". The search starts at the second character,
        // so in ":a:b" the post is ":a" and the key "b".
        command.kind = PostQuery;
        command.post = command.text.left(colon);
        command.key = command.text.mid(colon + 1).section(QLatin1Char(':'), 0, 0);
    } else {
        command.kind = ServerQuery;
    }
    return command;
}

QString VornChannelCommand::answerText(const QVariant& value, const QString& hint, const QString& channelHint)
{
    if (value.userType() == QMetaType::QString) {
        QString text = value.toString();
        // A hint found only at the very start is left as it is; once it is found further on,
        // replace changes every occurrence.
        if (!hint.isEmpty() && text.indexOf(hint, 1) > 0)
            text.replace(hint, channelHint);
        return text;
    }
    QString text = VornTextFunctions::stringify(value, kJsonIndent);
    if (text.startsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    return text;
}

QString VornChannelCommand::keysByLine(const QString& keys, bool pairLastFour)
{
    QStringList words = keys.split(QLatin1Char(' '));
    // With pairing, "a b c d e" becomes the lines "a", "b c" and "d e"; fewer than four words stay
    // one to a line.
    if (pairLastFour && words.size() >= 4) {
        const int n = words.size();
        const QString last = words.at(n - 2) + QLatin1Char(' ') + words.at(n - 1);
        const QString before = words.at(n - 4) + QLatin1Char(' ') + words.at(n - 3);
        words = words.mid(0, n - 4);
        words << before << last;
    }
    return words.join(QLatin1Char('\n'));
}
