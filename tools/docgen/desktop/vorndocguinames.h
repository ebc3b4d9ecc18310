#ifndef VORNDOCGUINAMES_H
#define VORNDOCGUINAMES_H

#include <QStringList>

// The names post.install takes for the desktop's GUI classes, as the
// desktop program hands them to its table (VornGuiConstructors), which
// lists none of its own: the generator's link routes the table's add()
// through here first (-Wl,--wrap).
class VornDocGuiNames
{
public:
    VornDocGuiNames() = delete;

    // Sorted, each once.
    static QStringList names();
};

#endif
