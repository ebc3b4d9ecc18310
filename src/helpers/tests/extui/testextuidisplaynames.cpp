// The stand-in's third export, which the test build of an older driver
// leaves out.

#include <QVariantMap>

#include "testextuilocations.h"

extern "C" Q_DECL_EXPORT void storageDisplayNames(QVariantMap* map)
{
    map->clear();
    for (const TestExtUiLocation& entry : testExtUiLocations())
        map->insert(QLatin1String(entry.key), QStandardPaths::displayName(entry.location));
}
