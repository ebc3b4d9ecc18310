#ifndef VORNPLUGIN_H
#define VORNPLUGIN_H

#include <QObject>

#include "vornplugininterface.h"

// The Qt plug-in instance of every plug-in file. It is compiled once and its
// object linked into each file, so the metadata record and entry points
// belong to that file; what tells the files apart is VornPluginIdentity.
class VornPlugin : public QObject, public VornPluginInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "Vorn.2.9.Qt.5158.gcc1220" FILE "vornplugin.json")
    Q_INTERFACES(VornPluginInterface)
public:
    explicit VornPlugin(QObject* parent = nullptr);

    QObject* globalObject() override;
    void globalObjectDelete() override;
    const char* vorn_plugin_interface() override;
    const char* vorn_plugin_version() override;
};

#endif
