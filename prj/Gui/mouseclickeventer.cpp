/*
 * Reports left presses on a menu without consuming them: the filter emits the active action and
 * returns false, and other events go to QObject's default.
 */
#include "mouseclickeventer.h"

#include <QMenu>
#include <QMouseEvent>

bool MouseClickEventer::eventFilter(QObject* object, QEvent* event)
{
    if (event->type() != QEvent::MouseButtonPress)
        return QObject::eventFilter(object, event);
    auto* menu = qobject_cast<QMenu*>(object);
    if (!menu || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return QObject::eventFilter(object, event);
    if (menu->activeAction())
        event->accept();
    emit triggered(menu->activeAction());
    return false;
}
