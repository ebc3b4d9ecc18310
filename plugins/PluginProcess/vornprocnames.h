#ifndef VORNPROCNAMES_H
#define VORNPROCNAMES_H

#include <QString>

// The names by which scripts see and set a process's state, error, exit
// status, open mode, channel mode and read channel, with the refusal texts
// of the names that can be written. Written names are compared without
// regard to case; a name not in its table gives -1.
class VornProcNames
{
public:
    VornProcNames() = delete;

    static QString state(int value);
    static QString error(int value);
    static QString exitStatus(int value);

    static int openMode(const QString& name);
    static QString openModeRefusal();

    static QString channelMode(int value);
    static int channelModeValue(const QString& name);
    static QString channelModeRefusal();

    static QString channel(int value);
    static int channelValue(const QString& name);
    static QString channelRefusal();
};

#endif
