#ifndef VORNKEPTRACE_H
#define VORNKEPTRACE_H

#include <QDebug>

// The relay's trace line: Qt's message log at the critical level, written
// whatever the log threshold, led by the time, "file:line", "~~~~" and the
// function. Texts given as QString are quoted, as the debug stream does.
class VornKepTrace
{
public:
    static QDebug line(const char* file, int line, const char* function);
};

#define KEP_TRACE(function) VornKepTrace::line(__FILE__, __LINE__, function)

#endif
