#ifndef VORNSTARTUPBANNER_H
#define VORNSTARTUPBANNER_H

#include <QCoreApplication>

class QObject;

// The block at the head of every start in the log: the version line and,
// from threshold 4 on, the framework, the build, the locale and what the
// CPU supports, so a log tells on which machine and build it was written.
class VornStartupBanner
{
    Q_DECLARE_TR_FUNCTIONS(VornServer)
public:
    VornStartupBanner() = delete;

    static void write(QObject* sender);
};

#endif
