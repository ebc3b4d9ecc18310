#include "vornblobcopyside.h"

// A plug-in's copy refuses quietly and knows no class of the host.
void VornBlobCopySide::refuse(const char*, int, const char*, const QString&) {}

bool VornBlobCopySide::handToHostBytes(QObject*, QByteArray*, qint64*)
{
    return false;
}
