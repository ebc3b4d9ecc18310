#ifndef VORNSQLRESULTCONVERTER_H
#define VORNSQLRESULTCONVERTER_H

#include <QScriptValue>

struct structSqlResult;
class QScriptEngine;
class QStringList;
class QVariant;

// Turns a result read into memory into the column-oriented script result
// object: one array per column, then the fixed keys. Script thread only.
class VornSqlResultConverter
{
public:
    // The mark that identifies result objects under "$ res sql".
    static constexpr int kResultMark = 1106;

    VornSqlResultConverter(QScriptEngine* engine, bool enableNull, bool upperCaseNames, int floatType);

    void fill(QScriptValue& target, const structSqlResult& result) const;
    // The result of a table list: the names under "TABLES", one column.
    static QScriptValue tableList(QScriptEngine* engine, const QStringList& names);
    QScriptValue value(const QVariant& v) const;

private:
    QScriptEngine* m_engine;
    bool m_enableNull;
    bool m_upperCaseNames;
    int m_floatType;
};

#endif
