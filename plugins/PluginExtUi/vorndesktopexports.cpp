/*
 * Opens URLs on the desktop and fills maps with standard folders, keyed by short names from one
 * shared table. The free functions at the end only forward to the class's static methods, so both
 * forms give the same results.
 */
#include "vorndesktopexports.h"

#include <QDesktopServices>
#include <QStandardPaths>
#include <QUrl>

namespace {

struct Location
{
    const char* key;
    QStandardPaths::StandardLocation location;
};

const Location kLocations[] = {
    {"applications", QStandardPaths::ApplicationsLocation}, {"cache", QStandardPaths::CacheLocation},
    {"data", QStandardPaths::DataLocation}, {"desktop", QStandardPaths::DesktopLocation},
    {"documents", QStandardPaths::DocumentsLocation}, {"fonts", QStandardPaths::FontsLocation},
    {"home", QStandardPaths::HomeLocation}, {"movies", QStandardPaths::MoviesLocation},
    {"music", QStandardPaths::MusicLocation}, {"pictures", QStandardPaths::PicturesLocation},
    {"temp", QStandardPaths::TempLocation}};

} // namespace

// Only on a local X display: a remote or absent one has nothing to open on.
bool VornDesktopExports::openUrl(const QVariant& url)
{
    // ":0" passes; "host:10.0" and an unset variable are refused.
    if (!qgetenv("DISPLAY").startsWith(':'))
        return false;
    if (url.userType() == QMetaType::QString)
        return QDesktopServices::openUrl(QUrl(url.toString(), QUrl::TolerantMode));
    if (url.userType() == QMetaType::QUrl)
        return QDesktopServices::openUrl(url.toUrl());
    return false;
}

// An empty file name with LocateDirectory asks for the first existing directory of the location.
// Where there is none the key stays in the map with an empty string.
void VornDesktopExports::storageLocations(QVariantMap& map)
{
    map.clear();
    for (const Location& entry : kLocations) {
        map.insert(QLatin1String(entry.key),
                   QStandardPaths::locate(entry.location, QString(), QStandardPaths::LocateDirectory)
                       .replace(QLatin1Char('\\'), QLatin1Char('/')));
    }
}

void VornDesktopExports::storageDisplayNames(QVariantMap& map)
{
    map.clear();
    for (const Location& entry : kLocations)
        map.insert(QLatin1String(entry.key), QStandardPaths::displayName(entry.location));
}

bool openUrl(const QVariant& url)
{
    // The class qualifier is needed: a bare openUrl here would call this function itself.
    return VornDesktopExports::openUrl(url);
}

void storageLocations(QVariantMap& map)
{
    VornDesktopExports::storageLocations(map);
}

void storageDisplayNames(QVariantMap& map)
{
    VornDesktopExports::storageDisplayNames(map);
}
