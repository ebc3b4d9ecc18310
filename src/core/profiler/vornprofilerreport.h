#ifndef VORNPROFILERREPORT_H
#define VORNPROFILERREPORT_H

#include <QStringList>

class ScriptProfilerAgent;

// The profiler's function table: a header, one row per finished function
// sorted by calls (1), average time (2) or total time (3), and with `full`
// the table of call paths.
class VornProfilerReport
{
public:
    VornProfilerReport() = delete;

    static QStringList reportRows(const ScriptProfilerAgent& agent, bool full, int sortBy);
    // A time in nanoseconds in nine characters: "%5.1f" and a unit.
    static QString timeCell(double ns);
};

#endif
