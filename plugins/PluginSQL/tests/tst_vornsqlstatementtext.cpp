/*
 * Pins down the SQL text that VornSqlStatementText builds from a procedure name or statement head,
 * a number of values and a kind of DBMS, and the names it takes as procedure names. Three
 * data-driven tests compare whole strings, so blanks and parentheses count too. No database is
 * opened; the kinds merely choose between the PostgreSQL form and the one for other systems.
 */
#include <QtTest>

#include "vornsqlconnectionparams.h"
#include "vornsqlstatementtext.h"

class tst_VornSqlStatementText : public QObject
{
    Q_OBJECT
private slots:
    void execText_data();
    void execText();
    void procedureSql_data();
    void procedureSql();
    void procedureNames_data();
    void procedureNames();
};

// With 2 values the expected list is (:a0,:a1), numbered from zero; with 0 values the parentheses
// go too. A text recognised as a statement head gets one blank in front instead of SELECT or
// EXECUTE PROCEDURE.
void tst_VornSqlStatementText::execText_data()
{
    QTest::addColumn<QString>("proc");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    const int pg = VornSqlConnectionParams::KindPostgres;
    const int other = VornSqlConnectionParams::KindInterbase;
    QTest::newRow("procedure, other DBMS") << "add_client" << 2 << other << "EXECUTE PROCEDURE add_client(:a0,:a1)";
    QTest::newRow("procedure, PostgreSQL") << "add_client" << 2 << pg << "SELECT add_client(:a0,:a1)";
    QTest::newRow("no values, no parentheses") << "p" << 0 << other << "EXECUTE PROCEDURE p";
    QTest::newRow("statement head on PostgreSQL") << "INSERT INTO t VALUES" << 2 << pg << " INSERT INTO t VALUES(:a0,:a1)";
    QTest::newRow("head in lower case") << "values" << 1 << pg << " values(:a0)";
    // The test looks at the raw text, so the leading blank hides INSERT. SELECT, its own blank and
    // the given blank make two blanks in the result.
    QTest::newRow("leading blank makes it a call") << " INSERT INTO t VALUES" << 1 << pg << "SELECT  INSERT INTO t VALUES(:a0)";
    QTest::newRow("a word that starts like a statement is taken for one") << "selector" << 1 << pg << " selector(:a0)";
    QTest::newRow("statement head on another DBMS") << "INSERT INTO t (v) VALUES" << 1 << other
                                                    << " INSERT INTO t (v) VALUES(:a0)";
    QTest::newRow("a lone keyword on another DBMS") << "VALUES" << 2 << other << " VALUES(:a0,:a1)";
    // Off PostgreSQL a matching start is not enough: update_stock stays a procedure, while VALUES
    // alone, in the row above, is a statement. Compare selector on PostgreSQL, where the start
    // decides.
    QTest::newRow("a procedure named like a statement on another DBMS") << "update_stock" << 1 << other
                                                                        << "EXECUTE PROCEDURE update_stock(:a0)";
}

void tst_VornSqlStatementText::execText()
{
    QFETCH(QString, proc);
    QFETCH(int, count);
    QFETCH(int, kind);
    QFETCH(QString, text);
    QCOMPARE(VornSqlStatementText::execText(proc, count, kind), text);
}

// The placeholders here are positional, ?,? for 2 values, and a statement head gets no extra
// blank. Leading blanks do not turn a head into a call as they do in execText: the test ignores
// them, and the text keeps them.
void tst_VornSqlStatementText::procedureSql_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    const int pg = VornSqlConnectionParams::KindPostgres;
    const int other = VornSqlConnectionParams::KindSqlite;
    QTest::newRow("procedure, other DBMS") << "add_client" << 2 << other << "EXECUTE PROCEDURE add_client(?,?)";
    QTest::newRow("procedure, PostgreSQL") << "add_client" << 2 << pg << "SELECT add_client(?,?)";
    QTest::newRow("statement head") << "INSERT INTO t VALUES" << 2 << pg << "INSERT INTO t VALUES(?,?)";
    QTest::newRow("head tested on the trimmed name, kept as given") << "  delete from t where a =" << 0 << pg
                                                                    << "  delete from t where a =";
    QTest::newRow("no values") << "p" << 0 << pg << "SELECT p";
    QTest::newRow("statement head, other DBMS") << " insert into t (v) values" << 1 << other
                                                << " insert into t (v) values(?)";
    QTest::newRow("a procedure named like a statement, other DBMS") << "select_all" << 0 << other
                                                                    << "EXECUTE PROCEDURE select_all";
}

void tst_VornSqlStatementText::procedureSql()
{
    QFETCH(QString, name);
    QFETCH(int, count);
    QFETCH(int, kind);
    QFETCH(QString, text);
    QCOMPARE(VornSqlStatementText::procedureSql(name, count, kind), text);
}

void tst_VornSqlStatementText::procedureNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("plain") << "add_client" << true;
    QTest::newRow("qualified") << "billing.add_client" << true;
    QTest::newRow("dollar and digits after the first letter") << "p$1" << true;
    // Inside the outer quotes each "" stands for one quote, so the name reads odd "name". The last
    // three quotes are one such pair and the closing quote.
    QTest::newRow("quoted with a doubled quote") << "\"odd \"\"name\"\"\"" << true;
    QTest::newRow("outer blanks") << "  p  " << true;
    QTest::newRow("non-Latin letters") << "процедура" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("digit first") << "1p" << false;
    QTest::newRow("a second statement") << "p; drop table t" << false;
    QTest::newRow("a comment") << "p--" << false;
    QTest::newRow("an argument list") << "p(1)" << false;
    QTest::newRow("unclosed quote") << "\"p" << false;
    QTest::newRow("text after a quoted name") << "\"p\" x" << false;
    // This is stricter than VornSqlEvents::isSafeName, which accepts two quotes with nothing
    // between them.
    QTest::newRow("empty quotes") << "\"\"" << false;
    // A dot must be followed by another part of the name.
    QTest::newRow("trailing dot") << "s." << false;
}

void tst_VornSqlStatementText::procedureNames()
{
    QFETCH(QString, name);
    QFETCH(bool, accepted);
    QCOMPARE(VornSqlStatementText::isProcedureName(name), accepted);
}

QTEST_GUILESS_MAIN(tst_VornSqlStatementText)
#include "tst_vornsqlstatementtext.moc"
