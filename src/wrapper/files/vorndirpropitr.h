#ifndef VORNDIRPROPITR_H
#define VORNDIRPROPITR_H

#include "vornindexpropitr.h"

// Walks the entry indexes of a QDir object; `length` is not listed.
class VornDirPropItr : public VornIndexPropItr
{
public:
    using VornIndexPropItr::VornIndexPropItr;

protected:
    int count() const override;
};

#endif
