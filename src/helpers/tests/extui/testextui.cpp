// A stand-in of the external UI driver's three exports, for the desktop
// services' tests: it answers as the driver does, but opens nothing.

#include <QStandardPaths>
#include <QUrl>
#include <QVariantMap>

namespace {

struct Location
{
    const char* key;
    QStandardPaths::StandardLocation location;
};

const Location kLocations[] = {
    {"applications", QStandardPaths::ApplicationsLocation},
    {"cache", QStandardPaths::CacheLocation},
    {"data", QStandardPaths::DataLocation},
    {"desktop", QStandardPaths::DesktopLocation},
    {"documents", QStandardPaths::DocumentsLocation},
    {"fonts", QStandardPaths::FontsLocation},
    {"home", QStandardPaths::HomeLocation},
    {"movies", QStandardPaths::MoviesLocation},
    {"music", QStandardPaths::MusicLocation},
    {"pictures", QStandardPaths::PicturesLocation},
    {"temp", QStandardPaths::TempLocation},
};

} // namespace

// Only under a local X display, and only for a text or a URL.
extern "C" Q_DECL_EXPORT bool openUrl(const QVariant& url)
{
    const QByteArray display = qgetenv("DISPLAY");
    if (!display.startsWith(':'))
        return false;
    if (url.userType() == QMetaType::QString)
        return QUrl(url.toString(), QUrl::TolerantMode).isValid();
    if (url.userType() == QMetaType::QUrl)
        return url.toUrl().isValid();
    return false;
}

extern "C" Q_DECL_EXPORT void storageLocations(QVariantMap* map)
{
    map->clear();
    for (const Location& entry : kLocations) {
        map->insert(QLatin1String(entry.key), QStandardPaths::locate(entry.location, QString(), QStandardPaths::LocateDirectory)
                                                  .replace(QLatin1Char('\\'), QLatin1Char('/')));
    }
}

#ifndef VORN_TEST_WITHOUT_DISPLAY_NAMES
extern "C" Q_DECL_EXPORT void storageDisplayNames(QVariantMap* map)
{
    map->clear();
    for (const Location& entry : kLocations)
        map->insert(QLatin1String(entry.key), QStandardPaths::displayName(entry.location));
}
#endif
