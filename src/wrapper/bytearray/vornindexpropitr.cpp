/*
 * Steps a cursor that sits between the indexes and keeps the index it last passed, in either
 * direction, for name() and id() to report.
 */
#include "vornindexpropitr.h"

#include <QScriptEngine>

VornIndexPropItr::VornIndexPropItr(const QScriptValue& object)
    : QScriptClassPropertyIterator(object)
{
}

bool VornIndexPropItr::hasNext() const
{
    return index < count();
}

void VornIndexPropItr::next()
{
    last = index;
    ++index;
}

bool VornIndexPropItr::hasPrevious() const
{
    return index > 0;
}

void VornIndexPropItr::previous()
{
    --index;
    last = index;
}

void VornIndexPropItr::toFront()
{
    index = 0;
    last = -1;
}

void VornIndexPropItr::toBack()
{
    // A negative count leaves both the cursor and the last index unchanged.
    const int size = count();
    if (size < 0)
        return;
    index = size;
    last = -1;
}

QScriptString VornIndexPropItr::name() const
{
    return object().engine()->toStringHandle(QString::number(last));
}

uint VornIndexPropItr::id() const
{
    return uint(last);
}
