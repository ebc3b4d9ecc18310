#ifndef VORNSQLBINDVALUES_H
#define VORNSQLBINDVALUES_H

#include <QList>
#include <QScriptValue>
#include <QVariant>

class QSqlQuery;

// The values a script hands to a statement, as they are bound to its
// placeholders.
class VornSqlBindValues
{
public:
    // The own properties of `list` whose names are decimal integers, in the
    // order of the property iterator: an array's elements in index order.
    static QList<QScriptValue> indexed(const QScriptValue& list);
    // The value's internal data where it has one (host classes such as byte
    // arrays keep their value there), else the value itself.
    static QVariant toVariant(const QScriptValue& value);
    static QVariantList toVariants(const QList<QScriptValue>& values);
    // Byte arrays go as binary input, everything else as plain input.
    static void bind(QSqlQuery& query, const QString& placeholder, const QVariant& value);
    static void add(QSqlQuery& query, const QVariant& value);
};

#endif
