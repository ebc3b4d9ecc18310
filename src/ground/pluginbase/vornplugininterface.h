#ifndef VORNPLUGININTERFACE_H
#define VORNPLUGININTERFACE_H

#include <QtPlugin>

#include "vornpluginiid.h"

class QObject;

// What the host asks of a plug-in file: its one global object. No virtual
// destructor: the host never deletes through this interface.
class VornPluginInterface
{
public:
    virtual QObject* globalObject() = 0;
    virtual void globalObjectDelete() = 0;
    virtual const char* vorn_plugin_interface() = 0;
    virtual const char* vorn_plugin_version() = 0;
};

Q_DECLARE_INTERFACE(VornPluginInterface, VORN_PLUGIN_IID)

#endif
