#ifndef ADXDAQNAVI_H
#define ADXDAQNAVI_H

/* The operations the plug-in reaches in the DAQ library, as one table that
 * its entry AdxDaqNaviLibInitialize hands out. The layout is this project's
 * own: the library present in a process provides the entry and fills the
 * table in this layout. */

#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { AdxScenarioInstantDo = 64, AdxDescriptionLength = 64 };

typedef struct AdxDeviceInformation {
    int32_t deviceNumber;
    int32_t accessMode;
    int32_t moduleIndex;
    wchar_t description[AdxDescriptionLength];
} AdxDeviceInformation;

typedef struct AdxDaqNaviTable {
    void* (*createControl)(int32_t scenario);
    uint32_t (*selectDevice)(void* control, const AdxDeviceInformation* device);
    uint32_t (*loadProfile)(void* control, const wchar_t* path);
    int32_t (*portCount)(void* control);
    uint32_t (*writePorts)(void* control, int32_t first, int32_t count, const uint8_t* data);
    uint32_t (*readPorts)(void* control, int32_t first, int32_t count, uint8_t* data);
    int32_t (*state)(void* control);
    void* (*supportedDevices)(void* control);
    int32_t (*deviceCount)(void* list);
    int32_t (*deviceNumber)(void* list, int32_t index);
    const wchar_t* (*deviceDescription)(void* list, int32_t index);
    void (*releaseDevices)(void* list);
    void (*cleanup)(void* control);
    void (*dispose)(void* control);
} AdxDaqNaviTable;

typedef const AdxDaqNaviTable* (*AdxDaqNaviLibInitializeFn)(void);

#ifdef __cplusplus
}
#endif

#endif
