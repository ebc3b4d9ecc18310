#ifndef DEBUGPROGRAM_H
#define DEBUGPROGRAM_H

#include <QList>
#include <QString>

// One script the engine loaded, as the remote debugger keeps it.
struct DebugProgram
{
    enum RunState { Run = 0, Pause = 1, StepOver = 2, StepInto = 3, StepOut = 4 };

    QString sourceText;
    QString fileName;
    int runState = Run;
    // Entries minus exits of this script's functions since it was last 0.
    int callDepth = 0;
    // Engine line numbers (from 1), in the order they were set.
    QList<int> breakpoints;
    // Goes out with the next pause of this script, then is emptied.
    QString message;
};

#endif
