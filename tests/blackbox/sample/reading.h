#ifndef READING_H
#define READING_H

#include <QJsonObject>
#include <QList>

// One reading of the sample's modbus post, as its table, its JSON answers
// and its WebSocket messages carry it.
struct Reading
{
    qint64 id = 0;
    qint64 time = 0;
    QList<int> registers;

    static Reading fromJson(const QJsonObject& object);
    bool operator==(const Reading& other) const
    {
        return id == other.id && time == other.time && registers == other.registers;
    }
};

#endif
