#ifndef VORNLOGLEVEL_H
#define VORNLOGLEVEL_H

// The level a log line is written at. A negative level is always written;
// the others while they do not pass the threshold `logTrsh` ("0 - err
// only, 1 - warn, 2 - info, 3 - debug"); the levels past debug carry ever
// more detail. The values are those of the log call and of `s_msg`.
enum VornLogLevel : int {
    // A failure that ends an operation.
    LogFailure = -1,
    // A rejected single item or request.
    LogError = 0,
    LogWarning = 1,
    LogInfo = 2,
    LogDebug = 3,
    LogDetail = 4,
    LogVerbose = 5,
    LogDump = 6,
};

#endif
