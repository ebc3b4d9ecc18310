#ifndef VORNCGIREQUEST_H
#define VORNCGIREQUEST_H

#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QScriptValue>
#include <QString>

// One page being made for one request: the script values it is answered
// through (the callback invalid for a plain run), the interpreter and the
// feeder that copies the body file into its input, and the clock of its time
// limit. The pointers go null when their process objects are deleted.
struct VornCgiRequest
{
    QScriptValue http;
    QScriptValue post;
    QScriptValue func;
    QPointer<QProcess> interpreter;
    QPointer<QProcess> feeder;
    QElapsedTimer clock;
    QString page;
    QString bodyFile;

    // An interpreter that ends while its feeder still runs is answered once
    // the feeder has ended too: only a body that went in whole counts.
    bool interpreterEnded = false;
    QByteArray output;
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    int exitCode = 0;

    bool feederRunning() const { return feeder && feeder->state() != QProcess::NotRunning; }
};

#endif
