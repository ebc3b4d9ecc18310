#ifndef VORNDESKTOPEXPORTS_H
#define VORNDESKTOPEXPORTS_H

#include <QVariant>

// The desktop services the host reaches by loading this file as a plain
// library and resolving these names: the URL opener and the standard
// locations. The symbols are unmangled; the host passes its map by address.
class VornDesktopExports
{
public:
    static bool openUrl(const QVariant& url);
    static void storageLocations(QVariantMap& map);
    static void storageDisplayNames(QVariantMap& map);
};

extern "C" {
Q_DECL_EXPORT bool openUrl(const QVariant& url);
Q_DECL_EXPORT void storageLocations(QVariantMap& map);
Q_DECL_EXPORT void storageDisplayNames(QVariantMap& map);
}

#endif
