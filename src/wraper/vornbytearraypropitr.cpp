/*
 * Keeps a cursor between byte positions: index is the gap it stands in, lastIndex the position it
 * last crossed, which name() and id() report, so next() or previous() has to come before them.
 */
#include "vornbytearraypropitr.h"

#include <QScriptEngine>

#include "vornbytearrayclass.h"

VornByteArrayPropItr::VornByteArrayPropItr(const QScriptValue& object)
    : QScriptClassPropertyIterator(object)
{
    toFront();
}

// The size is read anew at every step: the script may change it meanwhile.
int VornByteArrayPropItr::size() const
{
    const QByteArray* bytes = VornByteArrayClass::bytesOf(object());
    // Without bytes, -1 makes hasNext() false at index 0 and lets toBack() tell that object from
    // an empty array, whose size is 0.
    return bytes ? bytes->size() : -1;
}

bool VornByteArrayPropItr::hasNext() const
{
    return index < size();
}

void VornByteArrayPropItr::next()
{
    lastIndex = index;
    ++index;
}

bool VornByteArrayPropItr::hasPrevious() const
{
    return index > 0;
}

void VornByteArrayPropItr::previous()
{
    --index;
    lastIndex = index;
}

void VornByteArrayPropItr::toFront()
{
    index = 0;
    lastIndex = -1;
}

void VornByteArrayPropItr::toBack()
{
    const int count = size();
    if (count < 0)
        return;
    index = count;
    lastIndex = -1;
}

QScriptString VornByteArrayPropItr::name() const
{
    return object().engine()->toStringHandle(QString::number(lastIndex));
}

uint VornByteArrayPropItr::id() const
{
    return uint(lastIndex);
}
