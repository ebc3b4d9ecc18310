#ifndef VORNDOCHOSTOUTPUT_H
#define VORNDOCHOSTOUTPUT_H

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

// What a host's log output (its console lines, "DATE LEVEL FILE:LINE
// FUNCTION() SENDER: TEXT" with the continuation lines of a text after
// them) says of its senders: for each, the texts it logged, the script
// errors its post reported and the probes of its example's lines.
class VornDocHostOutput
{
public:
    struct Probe
    {
        enum class Kind { Value, Threw, Returned };
        Kind kind = Kind::Value;
        QString text;
    };

    struct Sender
    {
        QStringList texts;
        // "ошибка при выполнении скрипта FILE:LINE" with the error's lines.
        QStringList errors;
        // The first probe of each line.
        QMap<int, Probe> probes;
    };

    static VornDocHostOutput parse(const QString& output);

    Sender sender(const QString& name) const { return m_senders.value(name); }
    QStringList senderNames() const { return m_senders.keys(); }

private:
    void take(const QString& sender, const QString& text);

    QHash<QString, Sender> m_senders;
};

#endif
