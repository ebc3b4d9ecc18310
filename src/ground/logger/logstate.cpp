/*
 * Holds the one state as a function static, whose construction concurrent first callers wait for.
 */
#include "logstate.h"

LogState& logState()
{
    static LogState state;
    return state;
}
