#ifndef VORNSERVERSTARTUP_H
#define VORNSERVERSTARTUP_H

#include <QString>

class VornListenerSet;
struct VornServerState;

// What a server object sets up in the process before its life cycle starts:
// the registrations made once per process, the built-in MIME package, the
// environment the posts inherit, the run mode and the command line.
class VornServerStartup
{
public:
    // What the command line makes of this process.
    enum class Launch { Serve, AskRunningHost };

    VornServerStartup() = delete;

    // Once per process: the directories and the meta types of queued calls.
    static void prepareProcess();
    // The framework's MIME package where the MIME database looks for it,
    // unless a copy is there already.
    static void installMimePackage();
    // The log codec and folder, the search paths, the temporary folder and
    // the root certificates.
    static void prepareEnvironment();
    // A service runs under serviceName when one is given, else under the
    // application name.
    static void settleRunMode(bool asService, const QString& serviceName);
    // The configuration file, the logger options and the ports the command
    // line names. A second copy with -cmd talks to the running host and never
    // serves: AskRunningHost, command then holds the value of -cmd.
    static Launch applyCommandLine(VornServerState& state, VornListenerSet& listeners, QString* command);
};

#endif
