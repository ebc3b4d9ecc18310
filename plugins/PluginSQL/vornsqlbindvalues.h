#ifndef VORNSQLBINDVALUES_H
#define VORNSQLBINDVALUES_H

#include <QList>
#include <QScriptValue>
#include <QSet>
#include <QSqlError>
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
    // The engine converts a value with one native call per level of its
    // arrays and objects: values nested deeper than this (a parsed request
    // body can be) are refused before they are converted, as the stack
    // would not hold them.
    static constexpr int kMaxNesting = 64;
    static bool withinNesting(const QList<QScriptValue>& values);
    static QSqlError tooDeepError();
    // "array", "object", "string" …: what a value is, without converting it.
    static const char* kindOf(const QScriptValue& value);
    // Byte arrays go as binary input, everything else as plain input.
    static void bind(QSqlQuery& query, const QString& placeholder, const QVariant& value);
    static void add(QSqlQuery& query, const QVariant& value);

private:
    static bool withinNesting(const QScriptValue& value, int levelsLeft, QSet<qint64>* seen);
};

#endif
