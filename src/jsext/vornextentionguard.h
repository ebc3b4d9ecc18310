#ifndef VORNEXTENTIONGUARD_H
#define VORNEXTENTIONGUARD_H

#include "vornextention.h"

// The `jsext` object as engines call it. A routine whose result cannot be
// had (a text or byte array past what Qt holds, or no memory left) answers
// an empty result with a log line instead of ending the host. Engines of
// several threads share the object, so there is no one script to throw in.
class VornExtentionGuard final : public VornExtention
{
public:
    int qt_metacall(QMetaObject::Call call, int id, void** arguments) override;
};

#endif
