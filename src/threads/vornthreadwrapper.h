#ifndef VORNTHREADWRAPPER_H
#define VORNTHREADWRAPPER_H

#include "vornhostwrapper.h"
#include "vornthread.h"

// The script constructor "Thread", for post engines only: a thread's script
// cannot make threads. Scripts see the thread's own members and QObject's
// properties (its objectName), not QObject's methods, and not the worker
// thread object among its children.
using VornThreadWrapper =
    VornHostWrapper<VornThread, QScriptEngine::ExcludeChildObjects | QScriptEngine::ExcludeSuperClassMethods>;

#endif
