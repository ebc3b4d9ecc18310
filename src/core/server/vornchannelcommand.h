#ifndef VORNCHANNELCOMMAND_H
#define VORNCHANNELCOMMAND_H

#include <QString>
#include <QVariant>

// One command of the command channel, read from the value a client sent:
// "restart" and "halt" in any case, "<post>:<key>" for a post (the first
// ":" after the first character splits; later parts are ignored), anything
// else a key of the server's information queries.
struct VornChannelCommand
{
    enum Kind { NotText, Restart, Halt, PostQuery, ServerQuery };

    static VornChannelCommand parse(const QVariant& value);

    // The answer text of an information value: a text as it is, anything
    // else as JSON with two-space indentation, one pair of surrounding
    // double quotes dropped; the hint that names a script call becomes the
    // channel command that lists the keys.
    static QString answerText(const QVariant& value, const QString& hint, const QString& channelHint);
    // The "ask" list one key a line; pairLastFour puts the last four keys
    // two to a line, as the server's list does.
    static QString keysByLine(const QString& keys, bool pairLastFour);

    Kind kind = NotText;
    QString text;
    QString post;
    QString key;
};

#endif
