#include "vornplugin.h"

#include <QCoreApplication>
#include <QPointer>

#include VORN_PLUGIN_HEADER

namespace {

#ifndef VORN_PLUGIN_NO_PARENT
QObject* findServerObject()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app ? app->findChild<QObject*>(QStringLiteral("server")) : nullptr;
}
#endif

QObject* createGlobalObject()
{
#ifdef VORN_PLUGIN_NO_PARENT
    QObject* parent = nullptr;
#else
    QObject* parent = findServerObject();
#endif
    // No engine: the constructor must not ask the host about its GUI yet.
    return new VORN_PLUGIN_CLASS(parent, nullptr);
}

// Created while the library loads, before any entry point is called.
QPointer<QObject> g_globalObject = createGlobalObject();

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
    return VORN_PLUGIN_VERSION;
}
