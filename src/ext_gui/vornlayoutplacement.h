#ifndef VORNLAYOUTPLACEMENT_H
#define VORNLAYOUTPLACEMENT_H

class QLayout;
class QWidget;

// Scripts cannot call a layout's addWidget: the widgets they make inside a
// widget with a layout join that layout, whichever of the two came first,
// so the widget takes its layout's size as Qt's widgets do.
class VornLayoutPlacement
{
public:
    VornLayoutPlacement() = delete;

    // A child widget joins its parent's layout; windows stay out.
    static QWidget* joinParentLayout(QWidget* widget);
    // The layout of its widget takes the child widgets already there.
    static QLayout* takeChildren(QLayout* layout);
};

#endif
