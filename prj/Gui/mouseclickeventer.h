#ifndef MOUSECLICKEVENTER_H
#define MOUSECLICKEVENTER_H

#include <QObject>

class QAction;

// The click watcher of the posts menu: reports a left press with the menu's
// active action (null where none is highlighted) and lets the menu handle
// the press as well.
class MouseClickEventer : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void triggered(QAction* action);

protected:
    bool eventFilter(QObject* object, QEvent* event) override;
};

#endif
