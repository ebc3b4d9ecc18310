#ifndef VORNBYTEARRAYPROPITR_H
#define VORNBYTEARRAYPROPITR_H

#include "vornindexpropitr.h"

// Walks the index names of a ByteArray; the named properties are never
// listed.
class VornByteArrayPropItr : public VornIndexPropItr
{
public:
    using VornIndexPropItr::VornIndexPropItr;

protected:
    int count() const override;
};

#endif
