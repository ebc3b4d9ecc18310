/*
 * Reads the arguments in three passes tried in order: options that answer at once, then "-e" and
 * the options with values, and last the action word. Either of the first two ends the parse when
 * it finds its deciding option, so "-h" or a query beats an action wherever it stands, and fields
 * not reached keep their defaults. Nothing is carried out here; the caller acts on the returned
 * object.
 */
#include "qtservicecommandline.h"

namespace {

bool isOption(const QString& argument, const char* option)
{
    return argument.compare(QLatin1String(option), Qt::CaseInsensitive) == 0;
}

bool beginsWith(const QString& argument, const char* prefix, Qt::CaseSensitivity cs = Qt::CaseSensitive)
{
    return argument.startsWith(QLatin1String(prefix), cs);
}

// The actions a name given first leaves to later arguments.
bool isLateAction(const QString& argument)
{
    for (const char* action : {"-i", "-u", "-d", "-t", "-s"}) {
        if (isOption(argument, action))
            return true;
    }
    return false;
}

struct ActionWord
{
    const char* prefix;
    QtServiceCommandLine::Action action;
};

// In this order: "-cfg" runs the service before "-c" can take it.
const ActionWord kActionWords[] = {
    {"-cfg", QtServiceCommandLine::Run},       {"-n", QtServiceCommandLine::StartNamed},
    {"-i", QtServiceCommandLine::Install},     {"-u", QtServiceCommandLine::Uninstall},
    {"-d", QtServiceCommandLine::Directory},   {"-t", QtServiceCommandLine::Terminate},
    {"-p", QtServiceCommandLine::Pause},       {"-r", QtServiceCommandLine::Resume},
    {"-c", QtServiceCommandLine::Command},     {"-s", QtServiceCommandLine::Start},
};

} // namespace

QtServiceCommandLine QtServiceCommandLine::parse(const QStringList& arguments)
{
    QtServiceCommandLine line;
    // The program name alone leaves the default action, Run.
    if (arguments.size() < 2 || line.readAnswerOptions(arguments) || line.readOptions(arguments))
        return line;
    line.readAction(arguments);
    return line;
}

// "-h", "-v" and the queries: the first of them among the arguments decides.
bool QtServiceCommandLine::readAnswerOptions(const QStringList& arguments)
{
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (isOption(argument, "-h")) {
            action = Help;
            return true;
        }
        if (isOption(argument, "-v")) {
            action = Version;
            return true;
        }
        if (beginsWith(argument, "-q", Qt::CaseInsensitive)) {
            action = Query;
            queryAll = beginsWith(argument, "-qa");
            // The case of the letter decides: "-Q" asks for the title line, "-q" leaves it out.
            queryTitle = beginsWith(argument, "-Q");
            return true;
        }
    }
    return false;
}

// "-e" runs in the foreground wherever it stands, unless an option that takes
// the next words as its values swallows it.
bool QtServiceCommandLine::readOptions(const QStringList& arguments)
{
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (beginsWith(argument, "-e")) {
            action = Exec;
            execIndex = i;
            return true;
        }
        // The name is stepped over, not stored, so one that starts with "-e" is not taken for the
        // option.
        if (beginsWith(argument, "-n")) {
            ++i;
        } else if (beginsWith(argument, "-all")) {
            // "-all" has to be tested before "-a", which would also match it and take the next
            // word as argument text.
            all = true;
        } else if (beginsWith(argument, "-a")) {
            argumentText = arguments.value(++i);
        } else if (beginsWith(argument, "-i")) {
            account = arguments.value(i + 1);
            password = arguments.value(i + 2);
            i += 2;
            // Both words must be values. In "prog -i -n NAME -a text" the words "-n" and "NAME"
            // are read, both are dropped, and the scan goes on at "-a".
            if (beginsWith(account, "-") || beginsWith(password, "-")) {
                account.clear();
                password.clear();
            }
        }
    }
    return false;
}

void QtServiceCommandLine::readAction(const QStringList& arguments)
{
    QString word = arguments.at(1);
    // The search starts at 3, past the program, "-n" and the name: "prog -n NAME -t" becomes
    // Terminate, while "prog -n NAME" stays StartNamed.
    if (isOption(word, "-n")) {
        for (int i = 3; i < arguments.size(); ++i) {
            if (isLateAction(arguments.at(i))) {
                word = arguments.at(i);
                break;
            }
        }
    }
    action = Run;
    for (const ActionWord& entry : kActionWords) {
        if (beginsWith(word, entry.prefix, Qt::CaseInsensitive)) {
            action = entry.action;
            break;
        }
    }
    // A word that is not a number gives 0, the same as no code at all.
    if (action == Command && arguments.size() >= 3)
        commandCode = arguments.at(2).toInt();
}
