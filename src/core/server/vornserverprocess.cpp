#include "vornserverprocess.h"

VornServerProcess& VornServerProcess::instance()
{
    static VornServerProcess state;
    return state;
}
