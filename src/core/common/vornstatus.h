#ifndef VORNSTATUS_H
#define VORNSTATUS_H

#include <QString>

// Life-cycle codes of the server and its posts (posts use Stopped to
// Stopping). Scripts read them as numbers, so the values are fixed.
namespace VornStatus {

enum Code : int {
    Stopped = 0,
    Initializing = 1,
    Initialized = 2,
    StopBegun = 3,
    Stopping = 4,
    PostsStopped = 5,
    SoftRestartBegun = 6,
    SoftRestarting = 7,
    RestartBegun = 8,
    Restarting = 9,
    AppRestartBegun = 10,
    AppRestarting = 11,
    AppStopBegun = 12,
    AppStopping = 13,
};

// The translated text of a code; unknown codes are named as such.
QString text(int code);

}  // namespace VornStatus

#endif
