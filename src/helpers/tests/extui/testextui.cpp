// A stand-in of the external UI driver's exports, for the desktop services'
// tests: it answers as the driver does, but opens nothing.

#include <QUrl>
#include <QVariantMap>

#include "testextuilocations.h"

const QVector<TestExtUiLocation>& testExtUiLocations()
{
    static const QVector<TestExtUiLocation> locations = {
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
    return locations;
}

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
    for (const TestExtUiLocation& entry : testExtUiLocations()) {
        map->insert(QLatin1String(entry.key), QStandardPaths::locate(entry.location, QString(), QStandardPaths::LocateDirectory)
                                                  .replace(QLatin1Char('\\'), QLatin1Char('/')));
    }
}
