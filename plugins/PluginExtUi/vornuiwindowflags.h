#ifndef VORNUIWINDOWFLAGS_H
#define VORNUIWINDOWFLAGS_H

#include <QString>

// Window-flag names, alone or in a text such as "Tool|WindowStaysOnTopHint",
// to the Qt window flags the form loader gets after "-ws".
class VornUiWindowFlags
{
public:
    static int flag(const QString& name);
    static int parse(const QString& text);
};

#endif
