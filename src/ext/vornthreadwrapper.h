#ifndef VORNTHREADWRAPPER_H
#define VORNTHREADWRAPPER_H

#include "vornhostwrapper.h"
#include "vornthread.h"

// The script constructor "Thread", for post engines only: a thread's script
// cannot make threads. QThread's own slots (terminate among them) stay out
// of the scripts' reach.
using VornThreadWrapper =
    VornHostWrapper<VornThread, QScriptEngine::ExcludeChildObjects | QScriptEngine::ExcludeSuperClassContents>;

#endif
