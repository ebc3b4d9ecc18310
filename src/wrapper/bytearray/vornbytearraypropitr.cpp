/*
 * Gives the index iterator its range: the array's size, or -1 without bytes.
 */
#include "vornbytearraypropitr.h"

#include "vornbytearrayclass.h"

int VornByteArrayPropItr::count() const
{
    const QByteArray* bytes = VornByteArrayClass::bytesOf(object());
    return bytes ? bytes->size() : -1;
}
