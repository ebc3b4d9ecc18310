/*
 * Bounds the index walk by the directory's entry count, or by 0 when the object yields no QDir.
 */
#include "vorndirpropitr.h"

#include "vorndirclass.h"

int VornDirPropItr::count() const
{
    const QDir* dir = VornDirClass::dirOf(object());
    return dir ? int(dir->count()) : 0;
}
