#ifndef VORNHTTPTARGET_H
#define VORNHTTPTARGET_H

#include <QString>

struct VornHttpRequest;

// The parts of a request's path that scripts read, taken from the path's
// characters alone: no URL parse and no file-name object per request.
class VornHttpTarget
{
public:
    // A target that starts with one '/' and holds nothing that a URL parse
    // would decode or split off: its decoded path is the target itself.
    static bool isPlainPath(const QString& target);

    // The folder part, the file name and its suffix of request.path, and
    // the elements and URL text built from them.
    static void splitPath(VornHttpRequest& request);
};

#endif
