/*
 * Passes meta-calls to the prototype's slots and turns std::bad_alloc into a script RangeError.
 */
#include "vornbytearrayguard.h"

#include <new>

int VornByteArrayGuard::qt_metacall(QMetaObject::Call call, int id, void** arguments)
{
    try {
        return VornByteArrayProto::qt_metacall(call, id, arguments);
    } catch (const std::bad_alloc&) {
        refuseAllocation();
        // A negative id tells Qt the call was handled.
        return -1;
    }
}
