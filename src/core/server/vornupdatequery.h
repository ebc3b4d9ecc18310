#ifndef VORNUPDATEQUERY_H
#define VORNUPDATEQUERY_H

#include <QString>

// What a finder tells the update hosts of this build, and how it asks them.
struct VornUpdateQuery
{
    int ownRev = 0;
    // The build's tag, which an offer must list.
    QString toolchain;
    // An initialised host asks at once; one still starting gives its
    // interfaces time to come up.
    bool startSoon = false;
    bool selfSignedAllowed = false;
};

#endif
