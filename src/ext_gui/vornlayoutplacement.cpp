/*
 * Keeps widgets and layouts joined in either order of creation: a new widget enters its parent's
 * existing layout, and a new layout collects the children already there.
 */
#include "vornlayoutplacement.h"

#include <QLayout>
#include <QWidget>

namespace {

bool placeable(const QWidget* widget, const QLayout* layout)
{
    // The index check keeps a widget from being added twice.
    return !widget->isWindow() && layout->indexOf(const_cast<QWidget*>(widget)) < 0;
}

} // namespace

QWidget* VornLayoutPlacement::joinParentLayout(QWidget* widget)
{
    QWidget* parent = widget->parentWidget();
    QLayout* layout = parent ? parent->layout() : nullptr;
    if (layout && placeable(widget, layout))
        layout->addWidget(widget);
    return widget;
}

QLayout* VornLayoutPlacement::takeChildren(QLayout* layout)
{
    QWidget* parent = layout->parentWidget();
    // A widget keeps the layout it had; Qt refused this one.
    if (!parent || parent->layout() != layout)
        return layout;
    // Direct children only: deeper widgets belong to their own parent's layout.
    for (QWidget* child : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (placeable(child, layout))
            layout->addWidget(child);
    }
    return layout;
}
