#ifndef VORNBYTEARRAYGUARD_H
#define VORNBYTEARRAYGUARD_H

#include "vornbytearrayproto.h"

// The prototype object as engines call it. A method whose result cannot be
// had (more bytes than a byte array holds, or no memory left) throws a
// script RangeError instead of ending the host. The meta-object stays the
// prototype's own.
class VornByteArrayGuard final : public VornByteArrayProto
{
public:
    using VornByteArrayProto::VornByteArrayProto;

    int qt_metacall(QMetaObject::Call call, int id, void** arguments) override;
};

#endif
