/*
 * Answers with the host's own interface identifier and a version but a null global object, so a
 * loader passes the cast and then meets the null.
 */
#ifndef PLUGIN_TEST_NULLGLOBAL_H
#define PLUGIN_TEST_NULLGLOBAL_H

#include <QObject>

#include "vornplugininterface.h"

// A broken plug-in for loader tests: it has no global object.
class PluginTest_nullglobal : public QObject, public VornPluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VORN_PLUGIN_IID)
    Q_INTERFACES(VornPluginInterface)
public:
    QObject* globalObject() override { return nullptr; }
    // globalObject() makes nothing, so there is nothing to free.
    void globalObjectDelete() override {}
    const char* vorn_plugin_interface() override { return VORN_PLUGIN_IID; }
    const char* vorn_plugin_version() override { return "Vorn.v.2.9.1.1110"; }
};

#endif
