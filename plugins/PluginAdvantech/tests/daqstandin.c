/* A DAQ library of our own for the tests: the entry the plug-in finds in
 * the process and the table it hands out. Two boards are known,
 * "PCI-1761,BID#0" with one port and "USB-4750,BID#1" with four; port 2
 * answers the code 0x1F and port 3 a warning; a profile named *warn.xml
 * gives a warning. DAQ_STANDIN_STATE sets the state number and
 * DAQ_STANDIN_BOARDS=0 hides the boards from the device list. */
#include "adxdaqnavi.h"

#include <stdlib.h>
#include <string.h>

struct control {
    int ports;
    uint8_t values[8];
};

struct board {
    const wchar_t* description;
    int ports;
};

static const struct board boards[] = {{L"PCI-1761,BID#0", 1}, {L"USB-4750,BID#1", 4}};
static int list_handle;

static void* create_control(int32_t scenario)
{
    return scenario == AdxScenarioInstantDo ? calloc(1, sizeof(struct control)) : NULL;
}

static uint32_t select_device(void* c, const AdxDeviceInformation* device)
{
    if (device->deviceNumber != -1 || device->accessMode != 1 || device->moduleIndex != 0)
        return 0xE0000001u;
    for (size_t i = 0; i < sizeof boards / sizeof boards[0]; ++i) {
        if (wcscmp(device->description, boards[i].description) == 0) {
            ((struct control*)c)->ports = boards[i].ports;
            return 0;
        }
    }
    return 0xE0000015u;
}

static uint32_t load_profile(void* c, const wchar_t* path)
{
    (void)c;
    const size_t n = wcslen(path);
    return n >= 8 && wcscmp(path + n - 8, L"warn.xml") == 0 ? 0xA000000Cu : 0;
}

static int32_t port_count(void* c)
{
    return ((struct control*)c)->ports;
}

static uint32_t write_ports(void* c, int32_t first, int32_t count, const uint8_t* data)
{
    if (count != 1)
        return 0xE0000001u;
    ((struct control*)c)->values[first] = data[0];
    return first == 2 ? 0x1Fu : first == 3 ? 0xA0000001u : 0;
}

static uint32_t read_ports(void* c, int32_t first, int32_t count, uint8_t* data)
{
    if (count != 1)
        return 0xE0000001u;
    data[0] = ((struct control*)c)->values[first];
    return 0;
}

static int32_t state(void* c)
{
    (void)c;
    const char* number = getenv("DAQ_STANDIN_STATE");
    return number ? atoi(number) : 0;
}

static void* supported_devices(void* c)
{
    (void)c;
    return &list_handle;
}

static int32_t device_count(void* list)
{
    const char* shown = getenv("DAQ_STANDIN_BOARDS");
    return list == &list_handle && !(shown && strcmp(shown, "0") == 0) ? 2 : 0;
}

static int32_t device_number(void* list, int32_t index)
{
    (void)list;
    return index;
}

static const wchar_t* device_description(void* list, int32_t index)
{
    (void)list;
    return boards[index].description;
}

static void release_devices(void* list)
{
    (void)list;
}

static void cleanup(void* c)
{
    memset(((struct control*)c)->values, 0, sizeof((struct control*)c)->values);
}

static void dispose(void* c)
{
    free(c);
}

static const AdxDaqNaviTable table = {
    create_control, select_device, load_profile, port_count, write_ports, read_ports, state,
    supported_devices, device_count, device_number, device_description, release_devices, cleanup, dispose,
};

__attribute__((visibility("default"))) const AdxDaqNaviTable* AdxDaqNaviLibInitialize(void)
{
    return &table;
}
