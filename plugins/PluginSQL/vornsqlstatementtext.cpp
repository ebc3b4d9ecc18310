/*
 * Decides whether a text given by a script is a procedure to call or the beginning of a statement,
 * and builds the SQL for either. Both builders ask their own predicate first, put a call head in
 * front of a procedure only, and append one placeholder per value. The name check is separate:
 * callers run it before building, since the builders insert the name as it stands.
 */
#include "vornsqlstatementtext.h"

#include <QCoreApplication>
#include <QStringList>

#include "vornsqlconnectionparams.h"

namespace {

// The statements that PostgreSQL runs as given, keyed by their first letter.
struct StatementHead {
    // Lower case, because it is compared with the lowered first character of the text.
    char first;
    const char* keyword;
};

const StatementHead kStatementHeads[] = {
    {'d', "DELETE"}, {'i', "INSERT"}, {'s', "SELECT"}, {'u', "UPDATE"}, {'v', "VALUES"},
};

bool isPlainIdentifierChar(QChar c, bool first)
{
    // Letters of any alphabet count, while digits and "$" may only follow: "tab$1" passes and
    // "1tab" does not.
    return c == QLatin1Char('_') || c.isLetter() || (!first && (c.isDigit() || c == QLatin1Char('$')));
}

// Reads one plain or quoted identifier from `at`; false when there is none.
bool readIdentifier(const QString& text, int& at)
{
    const int size = text.size();
    if (at < size && text.at(at) == QLatin1Char('"')) {
        for (int i = at + 1; i < size; ++i) {
            if (text.at(i) != QLatin1Char('"'))
                continue;
            // A doubled quote stands for one quote inside the name. In the six characters "a""b"
            // the pair in the middle is skipped and `at` ends at 6.
            if (i + 1 < size && text.at(i + 1) == QLatin1Char('"')) {
                ++i;
                continue;
            }
            // An empty pair of quotes is no identifier.
            const bool empty = i == at + 1;
            at = i + 1;
            return !empty;
        }
        return false;
    }
    if (at >= size || !isPlainIdentifierChar(text.at(at), true))
        return false;
    ++at;
    while (at < size && isPlainIdentifierChar(text.at(at), false))
        ++at;
    return true;
}

} // namespace

bool VornSqlStatementText::isStatementHead(QChar first, const QString& trimmed, bool wholeWord)
{
    const QChar lower = first.toLower();
    for (const StatementHead& head : kStatementHeads) {
        if (lower != QLatin1Char(head.first))
            continue;
        const QLatin1String keyword(head.keyword);
        // Each first letter occurs once in the table, so a mismatch here settles the answer. A
        // second keyword with the same letter would need the loop to go on.
        if (!trimmed.startsWith(keyword, Qt::CaseInsensitive))
            return false;
        // With wholeWord, "update_stock" is no head because "_" continues the word, while "UPDATE
        // stock" is one. Without it, both are.
        return !wholeWord || trimmed.size() == keyword.size() || !isPlainIdentifierChar(trimmed.at(keyword.size()), false);
    }
    return false;
}

QString VornSqlStatementText::placeholders(int count, bool named)
{
    // No values means no parentheses either, so a bare name stays bare. Two values give
    // "(:a0,:a1)" or "(?,?)".
    if (count <= 0)
        return QString();
    QStringList marks;
    for (int i = 0; i < count; ++i)
        marks << (named ? QStringLiteral(":a%1").arg(i) : QStringLiteral("?"));
    return QLatin1Char('(') + marks.join(QLatin1Char(',')) + QLatin1Char(')');
}

// PostgreSQL takes any text that begins like a statement for one; other
// drivers call procedures that may be named update_stock, so there the
// keyword has to stand alone.
bool VornSqlStatementText::execCallsProcedure(const QString& proc, int driverKind)
{
    const bool postgres = driverKind == VornSqlConnectionParams::KindPostgres;
    // The first character is taken untrimmed: " SELECT 1" begins with a blank, matches no keyword
    // and counts as a procedure. The empty test also protects at(0).
    return proc.isEmpty() || !isStatementHead(proc.at(0), proc.trimmed(), !postgres);
}

bool VornSqlStatementText::procedureSqlCallsProcedure(const QString& name, int dbmsKind)
{
    const bool postgres = dbmsKind == VornSqlConnectionParams::KindPostgres;
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() || !isStatementHead(trimmed.at(0), trimmed, !postgres);
}

QString VornSqlStatementText::execText(const QString& proc, int count, int driverKind)
{
    QString head;
    if (execCallsProcedure(proc, driverKind))
        head = driverKind == VornSqlConnectionParams::KindPostgres ? QStringLiteral("SELECT")
                                                                   : QStringLiteral("EXECUTE PROCEDURE");
    // For a statement head the call head is empty, so the text starts with a blank: "INSERT INTO t
    // VALUES" with two values becomes " INSERT INTO t VALUES(:a0,:a1)".
    return head + QLatin1Char(' ') + proc + placeholders(count, true);
}

QString VornSqlStatementText::procedureSql(const QString& name, int count, int dbmsKind)
{
    QString head;
    if (procedureSqlCallsProcedure(name, dbmsKind))
        head = dbmsKind == VornSqlConnectionParams::KindPostgres ? QStringLiteral("SELECT ")
                                                                 : QStringLiteral("EXECUTE PROCEDURE ");
    return head + name + placeholders(count, false);
}

bool VornSqlStatementText::isProcedureName(const QString& name)
{
    const QString text = name.trimmed();
    int at = 0;
    // Each round reads one part and the dot after it. "shop.add_item" stops at 4 for the dot and
    // ends at 13, the full length; "shop." fails because nothing follows the dot.
    while (readIdentifier(text, at)) {
        if (at == text.size())
            return true;
        if (text.at(at) != QLatin1Char('.'))
            return false;
        ++at;
    }
    return false;
}

QSqlError VornSqlStatementText::badNameError(const QString& name)
{
    const QString text = QCoreApplication::translate("VORN_sqlThr", "недопустимое имя процедуры '%1'").arg(name);
    // The text goes into the driver's part and the database part stays empty, so
    // vornSqlErrorText() falls back to the whole text.
    return QSqlError(text, QString(), QSqlError::StatementError);
}
