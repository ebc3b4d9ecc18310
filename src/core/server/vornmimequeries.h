#ifndef VORNMIMEQUERIES_H
#define VORNMIMEQUERIES_H

#include <QString>
#include <QVariant>

class QMimeType;

// The MIME queries of the server's script interface over the process's
// MIME database.
class VornMimeQueries
{
public:
    VornMimeQueries() = delete;

    // Empty: every type with its suffixes; else the type whose preferred
    // suffix is ext, ignoring case (invalid when none is).
    static QVariant all(const QString& ext);
    // The file's name, modification time and size with its type's fields.
    static QVariant ofFile(const QString& fileName);
    static bool isText(const QString& fileName);

private:
    static QVariantMap fields(const QMimeType& type);
};

#endif
