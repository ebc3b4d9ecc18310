/*
 * Checks how a list of words becomes an action and its options. The tables feed three tests: which
 * action wins, which values the options carry, and how the spellings of the query option differ.
 * The parser is called on lists made here and no service is touched. Many rows fix precedence or
 * letter case, so a change in the order of the parser's checks is likely to show up here first.
 */
#include <QtTest>

#include "qtservicecommandline.h"

// What the kit's command line asks for, before anything is done.
class tst_QtServiceCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void action_data();
    void action();
    void options_data();
    void options();
    void queries_data();
    void queries();
};

namespace {

using Line = QtServiceCommandLine;

// Puts a program path in front, as in a real argument list, so that the rows hold only the words
// after it.
QStringList withProgram(const QStringList& args)
{
    return QStringList{QStringLiteral("/opt/vorn/bin/VornService")} + args;
}

} // namespace

void tst_QtServiceCommandLine::action_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("action");

    QTest::newRow("no arguments") << QStringList() << int(Line::Run);
    // Begins like "-c" but must not be read as a command, in small letters or in capitals.
    QTest::newRow("-cfg runs") << QStringList{"-cfg", "x.xml"} << int(Line::Run);
    QTest::newRow("-CFG runs") << QStringList{"-CFG", "x.xml"} << int(Line::Run);
    QTest::newRow("host option runs") << QStringList{"-ld", "/tmp"} << int(Line::Run);
    // Help is asked for by the exact word, while "-exec" and "-install" below count like their
    // short forms.
    QTest::newRow("-help is no -h") << QStringList{"-help"} << int(Line::Run);
    QTest::newRow("-h") << QStringList{"-h"} << int(Line::Help);
    // The version is found behind another option and wins over it; the word is not taken as the
    // account of "-i".
    QTest::newRow("-v after another word") << QStringList{"-i", "-V"} << int(Line::Version);
    // Alone in first place "-p" would pause, but an "-e" further on decides.
    QTest::newRow("-e anywhere") << QStringList{"-p", "8080", "-e"} << int(Line::Exec);
    QTest::newRow("-exec") << QStringList{"-exec"} << int(Line::Exec);
    // Letter case counts for "-e", unlike for "-V", "-N" and "-U" in other rows.
    QTest::newRow("-E is no -e") << QStringList{"-E"} << int(Line::Run);
    // In this and the next two rows "-e" stands where a value belongs, after "-n", "-a" or "-i",
    // and so does not ask for Exec.
    QTest::newRow("-e as the name") << QStringList{"-n", "-e"} << int(Line::StartNamed);
    QTest::newRow("-e as the -a text") << QStringList{"-i", "-a", "-e"} << int(Line::Install);
    QTest::newRow("-e as the account") << QStringList{"-i", "-e"} << int(Line::Install);
    QTest::newRow("-n and a name") << QStringList{"-n", "Kassa"} << int(Line::StartNamed);
    QTest::newRow("-N and a name") << QStringList{"-N", "Kassa"} << int(Line::StartNamed);
    QTest::newRow("-i") << QStringList{"-i"} << int(Line::Install);
    QTest::newRow("-install") << QStringList{"-install", "-n", "Kassa"} << int(Line::Install);
    QTest::newRow("-u") << QStringList{"-U"} << int(Line::Uninstall);
    QTest::newRow("-d") << QStringList{"-d"} << int(Line::Directory);
    QTest::newRow("-t") << QStringList{"-t", "-n", "Kassa"} << int(Line::Terminate);
    QTest::newRow("-p") << QStringList{"-p"} << int(Line::Pause);
    QTest::newRow("-r") << QStringList{"-r"} << int(Line::Resume);
    QTest::newRow("-c") << QStringList{"-c", "5"} << int(Line::Command);
    QTest::newRow("-s") << QStringList{"-s"} << int(Line::Start);
    // After "-n" and its name, a following "-t" or "-I" still decides the action.
    QTest::newRow("name first, then -t") << QStringList{"-n", "Kassa", "-t"} << int(Line::Terminate);
    QTest::newRow("name first, then -I") << QStringList{"-n", "Kassa", "-I"} << int(Line::Install);
    // Here "-p" does not pause: behind a name it leaves the action at starting the named service.
    QTest::newRow("name first, then -p starts") << QStringList{"-n", "Kassa", "-p"} << int(Line::StartNamed);
    // Only the whole word "-t" terminates; "-tc" merely begins like it.
    QTest::newRow("name first, then -tc starts") << QStringList{"-n", "Kassa", "-tc", "UTF-8"} << int(Line::StartNamed);
    QTest::newRow("-t as the name") << QStringList{"-n", "-t"} << int(Line::StartNamed);
    // "-all" is no action and stands first, so the "-u" behind it is not acted on. In the options
    // table "-u" comes first and "-all" sets its flag.
    QTest::newRow("-all first runs") << QStringList{"-all", "-u"} << int(Line::Run);
}

void tst_QtServiceCommandLine::action()
{
    QFETCH(QStringList, args);
    QFETCH(int, action);

    // Actions are compared as int, the type of the column, so the enum needs no registration with
    // Qt's meta-type system.
    QCOMPARE(int(Line::parse(withProgram(args)).action), action);
}

void tst_QtServiceCommandLine::options_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("all");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("code");

    // The text after "-a" is one argument and stays whole, although it looks like options itself.
    QTest::newRow("-a text") << QStringList{"-i", "-n", "Kassa", "-a", "-cfg x -p 8081"} << false
                             << QStringLiteral("-cfg x -p 8081") << QString() << QString() << 0;
    // With nothing behind it, "-a" leaves the text empty.
    QTest::newRow("-a last") << QStringList{"-i", "-a"} << false << QString() << QString() << QString() << 0;
    QTest::newRow("-all") << QStringList{"-u", "-all"} << true << QString() << QString() << QString() << 0;
    QTest::newRow("account and password") << QStringList{"-i", "svc", "secret"} << false << QString()
                                          << QStringLiteral("svc") << QStringLiteral("secret") << 0;
    QTest::newRow("account alone") << QStringList{"-i", "svc"} << false << QString() << QStringLiteral("svc") << QString()
                                   << 0;
    // A word that begins with a dash right after "-i" is an option and not an account.
    QTest::newRow("-n after -i takes no account") << QStringList{"-i", "-n", "Kassa"} << false << QString() << QString()
                                                  << QString() << 0;
    // With "-a" in the password's place, the account "svc" is dropped as well, and the row expects
    // an empty text too.
    QTest::newRow("option as password drops both")
        << QStringList{"-i", "svc", "-a", "x"} << false << QString() << QString() << QString() << 0;
    QTest::newRow("-c with a number") << QStringList{"-c", "42"} << false << QString() << QString() << QString() << 42;
    QTest::newRow("-c without a number") << QStringList{"-c"} << false << QString() << QString() << QString() << 0;
    // A word that is no number gives 0, the same as no word at all.
    QTest::newRow("-c with a word") << QStringList{"-c", "x", "-n", "Kassa"} << false << QString() << QString()
                                    << QString() << 0;
}

void tst_QtServiceCommandLine::options()
{
    QFETCH(QStringList, args);
    QFETCH(bool, all);
    QFETCH(QString, text);
    QFETCH(QString, account);
    QFETCH(QString, password);
    QFETCH(int, code);

    const Line line = Line::parse(withProgram(args));
    QCOMPARE(line.all, all);
    // A null and an empty QString compare equal, so the rows do not tell a missing value from an
    // empty one.
    QCOMPARE(line.argumentText, text);
    QCOMPARE(line.account, account);
    QCOMPARE(line.password, password);
    QCOMPARE(line.commandCode, code);
}

void tst_QtServiceCommandLine::queries_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("all");
    QTest::addColumn<bool>("title");

    // A capital Q asks for the title. The "a" for all counts only after a small q: "-qa" sets all,
    // "-Qa" and "-QA" set just the title.
    QTest::newRow("-q") << QStringList{"-q"} << false << false;
    QTest::newRow("-Q") << QStringList{"-Q"} << false << true;
    QTest::newRow("-qa") << QStringList{"-qa"} << true << false;
    QTest::newRow("-Qa") << QStringList{"-Qa"} << false << true;
    QTest::newRow("-QA") << QStringList{"-QA"} << false << true;
    // The query is found behind a name as well, and the longer word counts as plain "-q".
    QTest::newRow("-query after other words") << QStringList{"-n", "Kassa", "-query"} << false << false;
}

void tst_QtServiceCommandLine::queries()
{
    QFETCH(QStringList, args);
    QFETCH(bool, all);
    QFETCH(bool, title);

    const Line line = Line::parse(withProgram(args));
    // Checked in each row, since the two flags mean something only for a query.
    QCOMPARE(int(line.action), int(Line::Query));
    QCOMPARE(line.queryAll, all);
    QCOMPARE(line.queryTitle, title);
}

QTEST_APPLESS_MAIN(tst_QtServiceCommandLine)
#include "tst_qtservicecommandline.moc"
