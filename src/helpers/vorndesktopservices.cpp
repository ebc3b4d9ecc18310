/*
 * Reaches functions in a separately loaded library by name and passes their answers on. Each query
 * first goes through desktopServicesInit(), which loads the library if needed and keeps the
 * resolved function pointers in one shared state. A failed load or an unresolved name turns into
 * false or an invalid variant.
 */
#include "vorndesktopservices.h"

#include <QDir>
#include <QLibrary>

#include "vornpaths.h"
#include "vorntrace.h"
#include "vornversion.h"

namespace {

using OpenUrl = bool (*)(const QVariant&);
using FillMap = void (*)(QVariantMap*);

const char kLibrary[] = "../" VORN_PLUGIN_SUBDIR "/libVornPluginExtUi.so";

struct Services
{
    QLibrary* library = nullptr;
    OpenUrl openUrl = nullptr;
    FillMap storageLocations = nullptr;
    FillMap storageDisplayNames = nullptr;
};

Services& services()
{
    static Services state;
    return state;
}

template <typename T>
T resolved(QLibrary* library, const char* name)
{
    const auto function = reinterpret_cast<T>(library->resolve(name));
    if (!function)
        VORN_TRACE << (QByteArray("ERR: resolve ") + name).constData();
    return function;
}

// Takes a member pointer rather than the function itself, because the field is filled only once
// the library has been loaded below.
QVariant filledMap(FillMap Services::*function)
{
    if (!desktopServicesInit())
        return QVariant();
    const FillMap fill = services().*function;
    if (!fill)
        return QVariant();
    QVariantMap map;
    fill(&map);
    return map;
}

} // namespace

bool desktopServicesInit()
{
    Services& state = services();
    if (state.library && state.library->isLoaded())
        return true;
    // The object outlives a failed load, so each later call tries again, with the path worked out
    // from the directory current at that time.
    if (!state.library)
        state.library = new QLibrary;
    const QString found = absolutePathInDir(QLatin1String(kLibrary), QDir::current());
    state.library->setFileName(found.isEmpty() ? QDir::current().absoluteFilePath(QLatin1String(kLibrary)) : found);
    if (!state.library->load()) {
        VORN_TRACE << "lib->isLoaded() FALSE" << state.library->fileName();
        return false;
    }
    // Names missing now stay missing until the library is loaded again.
    state.openUrl = resolved<OpenUrl>(state.library, "openUrl");
    state.storageLocations = resolved<FillMap>(state.library, "storageLocations");
    state.storageDisplayNames = resolved<FillMap>(state.library, "storageDisplayNames");
    return true;
}

bool desktopOpenUrl(const QVariant& url)
{
    return desktopServicesInit() && services().openUrl && services().openUrl(url);
}

QVariant desktopStorageLocations()
{
    return filledMap(&Services::storageLocations);
}

QVariant desktopStorageDisplayNames()
{
    return filledMap(&Services::storageDisplayNames);
}

void desktopServicesUnload()
{
    Services& state = services();
    if (!state.library || !state.library->isLoaded())
        return;
    // These point into the library's code and must not outlive it.
    state.openUrl = nullptr;
    state.storageLocations = nullptr;
    state.storageDisplayNames = nullptr;
    state.library->unload();
    // With the pointer reset as well, the next desktopServicesInit() starts with a new object.
    delete state.library;
    state.library = nullptr;
}
