#ifndef VORNPOSTPROFILING_H
#define VORNPOSTPROFILING_H

#include <QCoreApplication>
#include <QStringList>

struct VornPostContext;

// Puts a post's profiler agent on and takes it off for the post's profiling
// level (the post keeps the level) and frames the profiler's table as the post's report. The engine
// has one agent at a time: switching on replaces any other agent, switching
// off removes only the profiler's.
class VornPostProfiling
{
    Q_DECLARE_TR_FUNCTIONS(VornPost)

public:
    explicit VornPostProfiling(const VornPostContext& context);

    // The level of a `profiling` attribute: its low eight bits, negative as 0.
    static qint8 levelOf(const QString& attribute);

    // The agent for a level the post has taken: on above 0, else off.
    void applyLevel(qint8 level);
    QStringList resultsList(int sortBy, bool full) const;
    // The report for the log when the engine goes; empty when there is none
    // to give. The post switches the profiler off before it logs the rows.
    QStringList finalReport() const;
    void logReport(const QStringList& rows) const;

private:
    const VornPostContext& m_context;
};

#endif
