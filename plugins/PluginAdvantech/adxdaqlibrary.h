#ifndef ADXDAQLIBRARY_H
#define ADXDAQLIBRARY_H

#include "adxdaqnavi.h"

// The DAQ library's operation table, found by its entry among the
// libraries already in the process at the first need and kept for the
// process's life. The plug-in names no library file and links none: an
// undefined linked symbol would keep the plug-in from loading at all.
class AdxDaqLibrary
{
public:
    AdxDaqLibrary() = delete;

    // The table, null while no library in the process provides the entry.
    static const AdxDaqNaviTable* table();
};

#endif
