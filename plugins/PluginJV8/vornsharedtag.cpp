/*
 * Converts variants in two mirrored directions with one recursive helper, which rebuilds lists and
 * maps entry by entry and hands other values back unchanged.
 */
#include "vornsharedtag.h"

#include <QPointer>

namespace {

template <typename Transform>
QVariant mapped(const QVariant& value, Transform transform)
{
    if (value.userType() == QMetaType::QVariantList) {
        QVariantList list = value.toList();
        // Works on a detached copy, so the caller's variant keeps its entries.
        for (QVariant& entry : list)
            entry = transform(entry);
        return list;
    }
    if (value.userType() == QMetaType::QVariantMap) {
        QVariantMap map = value.toMap();
        for (QVariant& entry : map)
            entry = transform(entry);
        return map;
    }
    return value;
}

} // namespace

QVariant VornSharedTag::guarded(const QVariant& value)
{
    if (value.userType() == QMetaType::QObjectStar)
        return QVariant::fromValue(QPointer<QObject>(value.value<QObject*>()));
    return mapped(value, guarded);
}

QVariant VornSharedTag::unguarded(const QVariant& value)
{
    // A deleted object yields a variant that still has the type QObject*, holding null.
    if (value.userType() == qMetaTypeId<QPointer<QObject>>())
        return QVariant::fromValue(value.value<QPointer<QObject>>().data());
    return mapped(value, unguarded);
}
