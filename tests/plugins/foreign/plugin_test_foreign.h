#ifndef PLUGIN_TEST_FOREIGN_H
#define PLUGIN_TEST_FOREIGN_H

#include <QCoreApplication>
#include <QObject>

#include "vornplugininterface.h"

// A broken plug-in for loader tests: it hands out an object that is not its
// own (the application's), as a file bound to another plug-in file's copy of
// the contract class hands out that file's global object.
class PluginTest_foreign : public QObject, public VornPluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VORN_PLUGIN_IID)
    Q_INTERFACES(VornPluginInterface)
public:
    QObject* globalObject() override { return QCoreApplication::instance(); }
    void globalObjectDelete() override {}
    const char* vorn_plugin_interface() override { return VORN_PLUGIN_IID; }
    const char* vorn_plugin_version() override { return "Vorn.v.2.9.1.1110"; }
};

#endif
