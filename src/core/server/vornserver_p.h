#ifndef VORNSERVER_P_H
#define VORNSERVER_P_H

#include <QDir>
#include <QList>
#include <QString>

class QTextCodec;

// Process-wide settings of the server: one value per process, shared by
// every server object and kept across a restart of the server object.
struct VornServerProcess
{
    QList<int> postRestartCounters;
    bool rootCertsLoaded = false;
    int timeoutEnd = 0;
    int delayAnsMs = 1;
    int maxSizeBodyPOST = 4194304;
    int statFileCacheSec = 0;
};

VornServerProcess& vornServerProcess();

#endif
