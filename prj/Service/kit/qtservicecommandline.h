#ifndef QTSERVICECOMMANDLINE_H
#define QTSERVICECOMMANDLINE_H

#include <QString>
#include <QStringList>

// The service command line read into what it asks for, without acting on it.
class QtServiceCommandLine
{
public:
    enum Action {
        Run,
        Help,
        Version,
        Query,
        Exec,
        StartNamed,
        Install,
        Uninstall,
        Directory,
        Terminate,
        Pause,
        Resume,
        Command,
        Start
    };
    // What exec returns; the process exits with 0, 255 and 252.
    enum Result { Succeeded = 0, Failed = -1, WrongState = -4 };

    // The arguments with the program first.
    static QtServiceCommandLine parse(const QStringList& arguments);

    Action action = Run;
    // Queries: all services rather than this program's, with a title line.
    bool queryAll = false;
    bool queryTitle = false;
    // Where "-e" stands; it is taken out before the run.
    int execIndex = -1;
    bool all = false;
    QString argumentText;
    QString account;
    QString password;
    int commandCode = 0;

private:
    bool readAnswerOptions(const QStringList& arguments);
    bool readOptions(const QStringList& arguments);
    void readAction(const QStringList& arguments);
};

#endif
