#ifndef VORNDOCTREEFILES_H
#define VORNDOCTREEFILES_H

#include <QByteArray>
#include <QString>

class ScratchInstall;

// Files of the source tree that the examples find in the host's tree: the
// files of tools/docgen/examples/tree/ under the tree's folders, and those
// of tools/docgen/examples/pages/PAGE/ in the folder of the post that runs
// the examples of docs/reference/PAGE.md.
class VornDocTreeFiles
{
public:
    VornDocTreeFiles() = delete;

    static QByteArray read(const QString& path);
    // The files of a folder into the tree at the same places below `to`;
    // false when one was not written or there was none.
    static bool copyFolder(const QString& from, ScratchInstall& tree, const QString& to = QString());
    // The files of a page's own folder into the folder of the post that
    // runs its examples; true when it has none.
    static bool copyPageFiles(const QString& page, ScratchInstall& tree, const QString& post);
};

#endif
