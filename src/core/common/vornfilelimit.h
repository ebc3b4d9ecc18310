#ifndef VORNFILELIMIT_H
#define VORNFILELIMIT_H

#include <QtGlobal>

// The process's limit of open descriptors. Every client connection holds
// one, and the usual soft limit (1024) is far below what a host with many
// idle keep-alive clients needs; the hard limit is as far as a process may
// raise it itself.
class VornFileLimit
{
public:
    struct Raise
    {
        quint64 before = 0;
        quint64 after = 0;
    };

    // Raises the soft limit to the hard one (or to the kernel's ceiling when
    // the hard limit is unlimited); after is what is in force then.
    static Raise raiseToHard();
    static quint64 current();
    // What the descriptors beside the client connections take: files, logs,
    // plug-ins, the command channel, threads' pipes.
    static int reserve(quint64 limit);
};

#endif
