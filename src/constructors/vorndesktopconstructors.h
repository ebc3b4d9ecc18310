#ifndef VORNDESKTOPCONSTRUCTORS_H
#define VORNDESKTOPCONSTRUCTORS_H

// The desktop edition's tables: the host's constructors of both editions,
// the GUI value types posts install by name and the widget classes of
// post.install_gui. VornGui calls add() once before its server starts.
class VornDesktopConstructors
{
public:
    VornDesktopConstructors() = delete;

    static void add();
};

#endif
