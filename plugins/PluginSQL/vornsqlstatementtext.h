#ifndef VORNSQLSTATEMENTTEXT_H
#define VORNSQLSTATEMENTTEXT_H

#include <QSqlError>
#include <QString>

// Builds the texts of procedure calls: the call head, the name and one
// placeholder per value. A text that begins with DELETE, INSERT, SELECT,
// UPDATE or VALUES is a statement head of the script's own and gets no
// call head. Values are always bound, never written into the text; a name
// that will stand after a call head must be an identifier.
class VornSqlStatementText
{
public:
    // The synchronous form: named placeholders ":a0,:a1"; the head depends
    // on the driver's kind, the statement test on `proc`'s first character.
    static QString execText(const QString& proc, int count, int driverKind);
    // The worker's form: positional placeholders "?,?"; the head depends
    // on the DBMS kind, the statement test on the trimmed name.
    static QString procedureSql(const QString& name, int count, int dbmsKind);

    // Whether the synchronous and the worker's form call `text` as a
    // procedure (rather than completing it as a statement head).
    static bool execCallsProcedure(const QString& proc, int driverKind);
    static bool procedureSqlCallsProcedure(const QString& name, int dbmsKind);

    // An identifier, optionally qualified, plain or in double quotes.
    static bool isProcedureName(const QString& name);
    static QSqlError badNameError(const QString& name);

private:
    static bool isStatementHead(QChar first, const QString& trimmed, bool wholeWord);
    static QString placeholders(int count, bool named);
};

#endif
