/*
 * Turns surveyed surfaces into one indented JSON array, going from surfaces to levels to members,
 * with `levelObject` building the inner objects. Only part of the data goes out: a surface's
 * `statics`, `inThreads`, `desktop` and `consolePage` stay behind, as do a member's `detail`,
 * `notifies` and `desktopOnly`, so a reader of the JSON can't look for them there.
 */
#include "vorndocsurfacejson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// In the order of the kinds' enums.
const char* const kSurfaceKinds[] = {"object", "constructor", "plugin"};
// The enum value is the index: Signal is 2 and gives "signal". A new kind needs its string at the
// same position, or lookups shift or read past the end.
const char* const kMemberKinds[] = {"property", "method", "signal", "enum", "function", "value"};

QJsonObject levelObject(const VornDocLevel& level)
{
    QJsonArray members;
    for (const VornDocMember& member : level.members)
        members << QJsonObject{{QStringLiteral("kind"), QLatin1String(kMemberKinds[member.kind])},
                               {QStringLiteral("name"), member.name},
                               {QStringLiteral("forms"), QJsonArray::fromStringList(member.forms)}};
    return QJsonObject{{QStringLiteral("id"), level.tableId}, {QStringLiteral("members"), members}};
}

}  // namespace

QByteArray VornDocSurfaceJson::write(const QList<VornDocSurface>& surfaces)
{
    QJsonArray list;
    for (const VornDocSurface& surface : surfaces) {
        QJsonArray levels;
        for (const VornDocLevel& level : surface.levels)
            levels << levelObject(level);
        list << QJsonObject{{QStringLiteral("kind"), QLatin1String(kSurfaceKinds[surface.kind])},
                            {QStringLiteral("name"), surface.name},
                            {QStringLiteral("plugin"), surface.plugin},
                            {QStringLiteral("onRequest"), surface.onRequest},
                            {QStringLiteral("installedBy"), surface.installedBy},
                            {QStringLiteral("sample"), surface.sample},
                            {QStringLiteral("levels"), levels}};
    }
    return QJsonDocument(list).toJson(QJsonDocument::Indented);
}
