/*
 * Carries script values to a statement's placeholders: a list or object is split into values,
 * their nesting is checked, and they are converted to QVariants and bound with a direction flag.
 * The nesting check has to come before toVariant or toVariants, because the conversion sets no
 * depth limit of its own. No state is kept between calls.
 */
#include "vornsqlbindvalues.h"

#include <QCoreApplication>
#include <QScriptValueIterator>
#include <QSqlQuery>

namespace {

QSql::ParamType directionOf(const QVariant& value)
{
    return value.userType() == QMetaType::QByteArray ? QSql::In | QSql::Binary : QSql::In;
}

// Values the engine converts without looking into their properties.
bool isLeaf(const QScriptValue& value)
{
    // An object with internal data counts as a leaf because toVariant converts that data instead
    // of the object's properties. The two must stay in step.
    return !value.isObject() || value.isFunction() || value.isDate() || value.isRegExp() || value.isQObject()
        || value.isVariant() || value.data().isValid();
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
        // Just the success flag of the conversion is used. The iterator also reports an array's
        // "length", which fails to parse, so [a, b] gives two values and not three.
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

bool VornSqlBindValues::withinNesting(const QList<QScriptValue>& values)
{
    QSet<qint64> seen;
    for (const QScriptValue& value : values) {
        if (!withinNesting(value, kMaxNesting, &seen))
            return false;
    }
    return true;
}

// An object met again is not walked again: a value that holds itself is
// the engine's own affair, and a shared part costs its walk once.
bool VornSqlBindValues::withinNesting(const QScriptValue& value, int levelsLeft, QSet<qint64>* seen)
{
    if (isLeaf(value))
        return true;
    // The outermost array has 64 levels left, the 64th nested one has 1 and passes, the 65th has 0
    // and is refused. Leaves are tested earlier, so they pass at any depth.
    if (levelsLeft == 0)
        return false;
    if (seen->contains(value.objectId()))
        return true;
    // Recorded before its properties are walked, so that a cycle ends at the check above.
    seen->insert(value.objectId());
    QScriptValueIterator it(value);
    while (it.hasNext()) {
        it.next();
        if (!withinNesting(it.value(), levelsLeft - 1, seen))
            return false;
    }
    return true;
}

QSqlError VornSqlBindValues::tooDeepError()
{
    const QString text =
        QCoreApplication::translate("VORN_sqlThr", "значение вложено глубже %1 уровней").arg(kMaxNesting);
    return QSqlError(text, QString(), QSqlError::StatementError);
}

const char* VornSqlBindValues::kindOf(const QScriptValue& value)
{
    // Arrays and functions are objects too, so both are tested before isObject.
    if (value.isArray())
        return "array";
    if (value.isFunction())
        return "function";
    if (value.isObject())
        return "object";
    if (value.isString())
        return "string";
    if (value.isNumber())
        return "number";
    if (value.isBool())
        return "boolean";
    return value.isNull() ? "null" : "undefined";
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
