#ifndef VORNPLUGINIDENTITY_H
#define VORNPLUGINIDENTITY_H

class QObject;

// What tells one plug-in file from another. Each file gets its own small
// unit of these, written by vorn_add_plugin from vornpluginidentity.cpp.in;
// the rest of the contract class is the same object in every file.
class VornPluginIdentity
{
public:
    VornPluginIdentity() = delete;

    // The version text the file names ("Vorn.v.<version>.<build>").
    static const char* version();
    // The plug-in's global object, made while the file loads.
    static QObject* makeGlobalObject(QObject* parent);
};

#endif
