#ifndef VORNDESKTOPHOOKS_H
#define VORNDESKTOPHOOKS_H

#include <QVariant>

#include <functional>

// The desktop services the server offers scripts (URL opener, storage
// places). They are built above the server, so the programs install them
// before the first server starts; a hook left empty answers false or an
// invalid value.
struct VornDesktopHooks
{
    std::function<bool(const QVariant&)> openUrl;
    std::function<QVariant()> storageLocations;
    std::function<QVariant()> storageDisplayNames;
    // Releases what the services hold, so their library can go.
    std::function<void()> unload;

    static void install(const VornDesktopHooks& hooks);
    static const VornDesktopHooks& installed();
};

#endif
