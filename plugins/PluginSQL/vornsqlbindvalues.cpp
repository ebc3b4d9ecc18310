#include "vornsqlbindvalues.h"

#include <QScriptValueIterator>
#include <QSqlQuery>

namespace {

QSql::ParamType directionOf(const QVariant& value)
{
    return value.userType() == QMetaType::QByteArray ? QSql::In | QSql::Binary : QSql::In;
}

} // namespace

QList<QScriptValue> VornSqlBindValues::indexed(const QScriptValue& list)
{
    QList<QScriptValue> values;
    if (!list.isObject())
        return values;
    QScriptValueIterator it(list);
    while (it.hasNext()) {
        it.next();
        bool decimal = false;
        it.name().toLongLong(&decimal, 10);
        if (decimal)
            values.append(it.value());
    }
    return values;
}

QVariant VornSqlBindValues::toVariant(const QScriptValue& value)
{
    const QScriptValue data = value.data();
    return data.isValid() ? data.toVariant() : value.toVariant();
}

QVariantList VornSqlBindValues::toVariants(const QList<QScriptValue>& values)
{
    QVariantList variants;
    for (const QScriptValue& value : values)
        variants.append(toVariant(value));
    return variants;
}

void VornSqlBindValues::bind(QSqlQuery& query, const QString& placeholder, const QVariant& value)
{
    query.bindValue(placeholder, value, directionOf(value));
}

void VornSqlBindValues::add(QSqlQuery& query, const QVariant& value)
{
    query.addBindValue(value, directionOf(value));
}
