/*
 * Builds a Reading from a JSON object: missing numbers become 0, and registers that are not whole
 * numbers become -1.
 */
#include "reading.h"

#include <QJsonArray>

Reading Reading::fromJson(const QJsonObject& object)
{
    Reading reading;
    reading.id = qint64(object.value(QStringLiteral("id")).toDouble());
    reading.time = qint64(object.value(QStringLiteral("time")).toDouble());
    for (const QJsonValue& value : object.value(QStringLiteral("registers")).toArray())
        reading.registers << value.toInt(-1);
    return reading;
}
