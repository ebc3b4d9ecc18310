#ifndef VORNDESKTOPSERVICES_H
#define VORNDESKTOPSERVICES_H

#include <QVariant>

// The desktop's URL opener and standard locations. The host does not link
// the desktop integration: they live in the external UI driver plug-in,
// loaded here as a plain library on first use. Without it every service
// answers false or an invalid value and the host goes on. Main thread only.

// Loads the library when it is not loaded; false when that fails.
bool desktopServicesInit();
bool desktopOpenUrl(const QVariant& url);
QVariant desktopStorageLocations();
QVariant desktopStorageDisplayNames();
// Unloads a loaded library; the next use loads it afresh.
void desktopServicesUnload();

#endif
