#ifndef PLUGIN_TESTOTHER_H
#define PLUGIN_TESTOTHER_H

#include "plugin_base.h"

// Global object of a second test plug-in, so that two plug-in files share a
// process: it only has a name of its own.
class Plugin_TestOther : public Plugin_base
{
    Q_OBJECT
public:
    Plugin_TestOther(QObject* parent, QScriptEngine* engine);
};

#endif
