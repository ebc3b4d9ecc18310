/*
 * Serves the host from one global object, made while the library loads. The QPointer becomes null
 * if something else deletes the object first, such as its parent, so globalObject then gives null
 * and globalObjectDelete deletes nothing.
 */
#include "vornplugin.h"

#include <QCoreApplication>
#include <QPointer>

#include "vornpluginidentity.h"

namespace {

// Null without an application or without a descendant named "server".
QObject* findServerObject()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app ? app->findChild<QObject*>(QStringLiteral("server")) : nullptr;
}

// Created while the library loads, before any entry point is called.
QPointer<QObject> g_globalObject = VornPluginIdentity::makeGlobalObject(findServerObject());

} // namespace

VornPlugin::VornPlugin(QObject* parent)
    : QObject(parent)
{
}

QObject* VornPlugin::globalObject()
{
    return g_globalObject.data();
}

void VornPlugin::globalObjectDelete()
{
    delete g_globalObject.data();
    g_globalObject = nullptr;
}

const char* VornPlugin::vorn_plugin_interface()
{
    return VORN_PLUGIN_IID;
}

const char* VornPlugin::vorn_plugin_version()
{
    return VornPluginIdentity::version();
}
