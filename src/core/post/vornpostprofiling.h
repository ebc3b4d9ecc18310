#ifndef VORNPOSTPROFILING_H
#define VORNPOSTPROFILING_H

#include <QCoreApplication>
#include <QStringList>

class VornPost;

// Switches a post's profiler agent on and off by the post's profiling
// level and frames the profiler's table as the post's report. The engine
// has one agent at a time: switching on replaces any other agent, switching
// off removes only the profiler's.
class VornPostProfiling
{
    Q_DECLARE_TR_FUNCTIONS(VornPost)

public:
    explicit VornPostProfiling(VornPost& post);

    // The level of a `profiling` attribute: its low eight bits, negative as 0.
    static qint8 levelOf(const QString& attribute);

    void enable(qint8 level);
    QStringList resultsList(int sortBy, bool full);
    // The report goes to the log when the engine goes.
    void logFinalReport();

private:
    VornPost& m_post;
};

#endif
