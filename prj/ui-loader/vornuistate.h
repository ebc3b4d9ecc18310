#ifndef VORNUISTATE_H
#define VORNUISTATE_H

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>

// What the loader's helpers (commands, reports, geometry, fades) share with
// the loader that owns them.
struct VornUiState
{
    QPointer<QWidget> formRoot;
    QString formName;
    QString geometryFolder;
    QString geometrySuffix;
    // The loader itself: event filter of watched objects and owner of the
    // catch-all slots that "SIGNAL" connects to.
    QObject* loader = nullptr;
    std::function<void(const QVariant&)> send;
    std::function<bool()> linked;
};

#endif
