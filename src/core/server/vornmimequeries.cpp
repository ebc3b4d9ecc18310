/*
 * Describes MIME types as QVariant values. Both all and ofFile build a type's map through fields,
 * so their results share the same keys. No state is kept between calls: each query makes its own
 * QMimeDatabase.
 */
#include "vornmimequeries.h"

#include <QDateTime>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QMimeType>

QVariantMap VornMimeQueries::fields(const QMimeType& type)
{
    return QVariantMap{
        {QStringLiteral("name"), type.name()},
        {QStringLiteral("comment"), type.comment()},
        {QStringLiteral("preferredSuffix"), type.preferredSuffix()},
        {QStringLiteral("suffixes"), type.suffixes()},
        {QStringLiteral("aliases"), type.aliases()},
        {QStringLiteral("parentMimeTypes"), type.parentMimeTypes()},
        {QStringLiteral("genericIconName"), type.genericIconName()},
    };
}

QVariant VornMimeQueries::all(const QString& ext)
{
    const QList<QMimeType> types = QMimeDatabase().allMimeTypes();
    if (ext.isEmpty()) {
        QVariantMap map;
        for (const QMimeType& type : types)
            map.insert(type.name(), type.suffixes());
        return map;
    }
    // The first match in database order wins. ext goes without a dot: "TXT" finds the suffix
    // "txt", ".txt" does not.
    for (const QMimeType& type : types) {
        if (type.preferredSuffix().compare(ext, Qt::CaseInsensitive) == 0)
            return fields(type);
    }
    return QVariant();
}

QVariant VornMimeQueries::ofFile(const QString& fileName)
{
    const QFileInfo info(fileName);
    QVariantMap map = fields(QMimeDatabase().mimeTypeForFile(info));
    // A missing file still yields a full map, with size 0 and an invalid time.
    map.insert(QStringLiteral("fileName"), info.fileName());
    map.insert(QStringLiteral("lastModified"), info.lastModified());
    map.insert(QStringLiteral("size"), info.size());
    return map;
}

bool VornMimeQueries::isText(const QString& fileName)
{
    // Subtypes count too: a type that descends from text/plain is text.
    return QMimeDatabase().mimeTypeForFile(fileName).inherits(QStringLiteral("text/plain"));
}
