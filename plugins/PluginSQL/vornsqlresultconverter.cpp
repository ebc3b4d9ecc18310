/*
 * Builds script values from a result already held in memory. fill() makes one script array per
 * column, passing each cell through value(), publishes it under the column's name and by index,
 * and then adds the totals and the per-column descriptions. tableList() is independent of that
 * path and builds a small read-only result from a list of names. fill() needs a live engine
 * because it creates arrays with it; value() asks the engine only for types it has no rule for.
 */
#include "vornsqlresultconverter.h"

#include <QMetaType>
#include <QScriptEngine>
#include <QStringList>
#include <QVariant>

#include "structsqlresult.h"

VornSqlResultConverter::VornSqlResultConverter(QScriptEngine* engine, bool enableNull, bool upperCaseNames,
                                               int floatType)
    : m_engine(engine)
    , m_enableNull(enableNull)
    , m_upperCaseNames(upperCaseNames)
    , m_floatType(floatType)
{
}

QScriptValue VornSqlResultConverter::value(const QVariant& v) const
{
    const int type = v.userType();
    // The null test comes before the type switch because a null variant can still carry a type.
    // With m_enableNull off, a null integer goes on to its case and becomes 0, and a null string
    // becomes empty text.
    if (m_enableNull && (type == QMetaType::UnknownType || v.isNull()))
        return QScriptValue(QScriptValue::NullValue);
    switch (type) {
    case QMetaType::Bool:
        return QScriptValue(v.toBool() ? 1 : 0);
    case QMetaType::Int:
        return QScriptValue(v.toInt());
    case QMetaType::UInt:
        return QScriptValue(v.toUInt());
    case QMetaType::LongLong:
        // Script numbers are doubles, so whole numbers are exact only up to 2^53: 9007199254740993
        // arrives as 9007199254740992.
        return QScriptValue(double(v.toLongLong()));
    case QMetaType::ULongLong:
        return QScriptValue(double(v.toULongLong()));
    case QMetaType::Double:
        return QScriptValue(v.toDouble());
    case QMetaType::QString:
        return QScriptValue(v.toString());
    default:
        break;
    }
    // The float type is known only at run time and so cannot be a case label. It is compared after
    // the switch, so a type already handled there never gets here.
    if (type == m_floatType)
        return QScriptValue(double(v.toFloat()));
    return m_engine ? m_engine->toScriptValue(v) : QScriptValue();
}

void VornSqlResultConverter::fill(QScriptValue& target, const structSqlResult& result) const
{
    const QScriptValue::PropertyFlags hidden = QScriptValue::SkipInEnumeration;
    target.setProperty(QStringLiteral("$ res sql"), kResultMark,
                       QScriptValue::ReadOnly | QScriptValue::Undeletable | hidden);
    const int columns = result.fields.size();
    // The first column's value count serves as the row count of the whole result; without columns
    // there is no first entry to ask, so it is 0.
    const quint32 rows = columns > 0 ? quint32(result.fields.first().values.size()) : 0;
    QScriptValue types = m_engine->newArray(uint(columns));
    QScriptValue typeNames = m_engine->newArray(uint(columns));
    QScriptValue names = m_engine->newArray(uint(columns));
    QScriptValue columnValues = m_engine->newArray(uint(columns));
    QScriptValue nulls = m_engine->newArray(uint(columns));
    for (int c = 0; c < columns; ++c) {
        const structSqlFieldResult& field = result.fields.at(c);
        QScriptValue cells = m_engine->newArray(rows);
        for (int r = 0; r < field.values.size(); ++r)
            cells.setProperty(quint32(r), value(field.values.at(r)));
        // Holds the row numbers of the null cells, not one flag per row: nulls in rows 1 and 4
        // give [1, 4]. This tells nulls apart even where value() turned them into 0 or empty text.
        QScriptValue nullRows = m_engine->newArray(uint(field.nullRows.size()));
        for (int i = 0; i < field.nullRows.size(); ++i)
            nullRows.setProperty(quint32(i), QScriptValue(uint(field.nullRows.at(i))));
        const QString name = m_upperCaseNames ? field.name.toUpper() : field.name;
        types.setProperty(quint32(c), field.type);
        typeNames.setProperty(quint32(c), field.type ? QString::fromLatin1(QMetaType::typeName(field.type)) : QString());
        names.setProperty(quint32(c), name);
        columnValues.setProperty(quint32(c), cells);
        nulls.setProperty(quint32(c), nullRows);
        // The same array object stands under the name and in columnValues, so a change made
        // through one is seen through the other. If two columns share a name, the later one takes
        // the name and both stay reachable by index.
        target.setProperty(name, cells);
    }
    // The fixed keys are set after the columns, so they win over a column called "rows" or
    // "fields"; such a column is still found through "fields_index".
    target.setProperty(QStringLiteral("fields"), columns);
    target.setProperty(QStringLiteral("numRowsAffected"), result.numRowsAffected);
    QScriptValue lastInsertId = result.hasLastInsertId ? m_engine->toScriptValue(result.lastInsertId)
                                                       : m_engine->nullValue();
    // An invalid script value would remove the key instead of setting it.
    target.setProperty(QStringLiteral("lastInsertId"), lastInsertId.isValid() ? lastInsertId : m_engine->undefinedValue());
    target.setProperty(QStringLiteral("executedQuery"), result.executedQuery, hidden);
    target.setProperty(QStringLiteral("rows"), QScriptValue(uint(rows)));
    target.setProperty(QStringLiteral("length"), QScriptValue(uint(rows)), hidden);
    target.setProperty(QStringLiteral("fields_names"), names, hidden);
    target.setProperty(QStringLiteral("fields_index"), columnValues, hidden);
    target.setProperty(QStringLiteral("fields_nulls"), nulls, hidden);
    target.setProperty(QStringLiteral("fields_types"), types, hidden);
    target.setProperty(QStringLiteral("fields_typeN"), typeNames, hidden);
}

QScriptValue VornSqlResultConverter::tableList(QScriptEngine* engine, const QStringList& names)
{
    const QScriptValue::PropertyFlags fixed = QScriptValue::ReadOnly | QScriptValue::Undeletable;
    QScriptValue list = engine->newArray(uint(names.size()));
    for (int i = 0; i < names.size(); ++i)
        list.setProperty(quint32(i), names.at(i), fixed);
    QScriptValue result = engine->newObject();
    // Hidden from enumeration, unlike the counts below, and like them neither writable nor
    // deletable by scripts.
    result.setProperty(QStringLiteral("TABLES"), list, fixed | QScriptValue::SkipInEnumeration);
    result.setProperty(QStringLiteral("rows"), names.size(), fixed);
    result.setProperty(QStringLiteral("fields"), 1, fixed);
    result.setProperty(QStringLiteral("numRowsAffected"), 0, fixed);
    return result;
}
