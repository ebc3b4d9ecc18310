/*
 * Passes meta-calls on to the base class and turns exhausted memory into a log line and a negative
 * id, which in Qt marks the call as handled.
 */
#include "vornextentionguard.h"

#include <new>

#include "vornlog.h"

int VornExtentionGuard::qt_metacall(QMetaObject::Call call, int id, void** arguments)
{
    try {
        return VornExtention::qt_metacall(call, id, arguments);
    } catch (const std::bad_alloc&) {
        VLOG(tr("не хватает памяти для результата"), LogFailure);
        return -1;
    }
}
