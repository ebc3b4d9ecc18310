#ifndef VORNDISPLAYCHECK_H
#define VORNDISPLAYCHECK_H

#include <QString>

// Whether the X display that Qt's xcb platform would open answers. Without
// one Qt aborts with its own text; VornGui says why in its own words and
// ends with a failure instead.
class VornDisplayCheck
{
public:
    VornDisplayCheck() = delete;

    // Empty when the display answers or another platform is asked for (the
    // environment's QT_QPA_PLATFORM, or Qt's options "-platform" and
    // "-display"); otherwise why the program cannot start.
    static QString refusal(int argc, char** argv);
};

#endif
