#ifndef VORNCGICHILD_H
#define VORNCGICHILD_H

#include <QProcess>

// A php-cgi child in a process group of its own, so that what its page
// starts (exec, proc_open, a shell's "&") ends with the request: the group
// is killed once the request is answered, timed out or given up, and with
// the child object. A program that leaves the group (setsid) is not
// followed.
class VornCgiChild : public QProcess
{
public:
    using QProcess::QProcess;
    ~VornCgiChild() override;

    // Starts the interpreter; its input is a feeder's or at its end.
    void begin(const QString& program);
    // Kills every process left in the group, the interpreter too while it
    // runs.
    void endGroup();

protected:
    void setupChildProcess() override;

private:
    qint64 m_group = 0;
};

#endif
