#ifndef VORNCGIREQUEST_H
#define VORNCGIREQUEST_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QScriptValue>
#include <QString>
#include <QStringList>

#include "vorncgichild.h"

// One page being made for one request: the script values it is answered
// through (the callback invalid for a plain run), the interpreter and the
// feeder that copies the body file into its input, and the clock of its time
// limit, which runs from the request's arrival while it waits for a child and
// from the interpreter's start once it runs. The pointers go null when their
// process objects are deleted.
struct VornCgiRequest
{
    enum class Stage {
        Waiting,            // for a child: the runner's children are all in use
        Running,
        InterpreterEnded,   // its feeder still runs: only a body that went in whole counts
    };

    QScriptValue http;
    QScriptValue post;
    QScriptValue func;
    QPointer<VornCgiChild> interpreter;
    QPointer<QProcess> feeder;
    QElapsedTimer clock;
    QString page;
    QString bodyFile;
    QStringList environment;

    Stage stage = Stage::Waiting;
    QByteArray output;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    int exitCode = 0;

    bool feederRunning() const { return feeder && feeder->state() != QProcess::NotRunning; }
};

#endif
