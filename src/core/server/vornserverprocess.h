#ifndef VORNSERVERPROCESS_H
#define VORNSERVERPROCESS_H

#include <QList>

// The server's values that are one per process: shared by every server
// object and kept across a restart of the server object.
struct VornServerProcess
{
    static VornServerProcess& instance();

    // What timeout_end is at every start of a server.
    static constexpr int kDefaultTimeoutEndMs = 15000;
    static constexpr int kDefaultBodyLimit = 4194304;

    // The values as scripts write them, held within their bounds.
    void setTimeoutEnd(int ms);
    void setDelayAnsMs(int ms);
    // Below one byte: the default limit.
    void setMaxSizeBodyPOST(int bytes);
    void setStatFileCacheSec(int sec);

    // How often each post was restarted, by position among the live posts.
    QList<int> postRestartCounters;
    bool rootCertsLoaded = false;
    // Zero until the first server object has prepared the process.
    int timeoutEnd = 0;
    int delayAnsMs = 1;
    int maxSizeBodyPOST = kDefaultBodyLimit;
    int statFileCacheSec = 0;
};

#endif
