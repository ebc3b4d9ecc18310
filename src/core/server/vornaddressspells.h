#ifndef VORNADDRESSSPELLS_H
#define VORNADDRESSSPELLS_H

#include <QCoreApplication>
#include <QHash>
#include <QHostAddress>
#include <QTimer>

class QObject;

// The spells in which a peer address has new connections closed because it
// holds its share of the connection table: a line as a spell begins and
// one with the count once none was closed for the log's series interval,
// instead of a line for every connection a flooding peer opens.
class VornAddressSpells
{
    Q_DECLARE_TR_FUNCTIONS(VornServer)
public:
    explicit VornAddressSpells(QObject* owner);

    void refused(const QHostAddress& peer, int limit);

private:
    struct Spell
    {
        qint64 count = 0;
        qint64 lastNs = 0;
    };

    void endQuietSpells();

    QObject* m_owner;
    QHash<QHostAddress, Spell> m_spells;
    QTimer m_timer;
};

#endif
