#ifndef VORNHTTPLIFELOG_H
#define VORNHTTPLIFELOG_H

#include <QString>

struct VornHttpExchange;

// The log lines on the life of one connection (accepted, encrypted, closed,
// gone, deleted): the higher the threshold, the more of the connection
// they name.
class VornHttpLifeLog
{
public:
    // `id` is the connection's number in the process.
    static QString line(const VornHttpExchange& exchange, int id, const QString& event);
    // The level of a life line follows the threshold too: 5 above threshold
    // 5, `levelAtFive` at 5, and 1 below. Below `shownFrom` the line is not
    // written, so its level is kept above the threshold.
    static int level(int levelAtFive, int shownFrom);
    // The client went.
    static void clientGone(const VornHttpExchange& exchange, int id);
};

#endif
