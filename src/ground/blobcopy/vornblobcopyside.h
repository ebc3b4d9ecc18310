#ifndef VORNBLOBCOPYSIDE_H
#define VORNBLOBCOPYSIDE_H

#include <QtGlobal>

class QByteArray;
class QObject;
class QString;

// What the host's copy of the blob copy does otherwise than a plug-in's: it
// logs refusals and hands bytes to the host's own ByteArray class at once.
// Each side links its own definition (vornblobcopyside_host.cpp,
// vornblobcopyside_plugin.cpp), so the blob copy itself is built once.
class VornBlobCopySide
{
public:
    static void refuse(const char* file, int line, const char* function, const QString& text);
    // False unless the object took the bytes; *taken is what it reports.
    static bool handToHostBytes(QObject* object, QByteArray* bytes, qint64* taken);
};

#endif
