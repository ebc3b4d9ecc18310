#ifndef HIDCONTROL_H
#define HIDCONTROL_H

#include <QAtomicInt>
#include <QStringList>

#include <hidapi/hidapi.h>

class QLibrary;

// hidapi bound at run time: the plug-in loads without it and reports its
// absence through every HID operation. One instance per process while a
// worker lives; the entries and flags do not change while it exists.
class HidControl
{
public:
    HidControl();
    ~HidControl();
    HidControl(const HidControl&) = delete;
    HidControl& operator=(const HidControl&) = delete;

    int init_resolve();
    // The file names tried in turn: beside the program first, then the
    // platform's search, then the two libraries Debian ships.
    static QStringList candidateNames(const QString& applicationDir);

    int (*hid_init)() = nullptr;
    int (*hid_exit)() = nullptr;
    hid_device_info* (*hid_enumerate)(unsigned short, unsigned short) = nullptr;
    void (*hid_free_enumeration)(hid_device_info*) = nullptr;
    hid_device* (*hid_open)(unsigned short, unsigned short, const wchar_t*) = nullptr;
    hid_device* (*hid_open_path)(const char*) = nullptr;
    int (*hid_write)(hid_device*, const unsigned char*, size_t) = nullptr;
    int (*hid_read_timeout)(hid_device*, unsigned char*, size_t, int) = nullptr;
    int (*hid_read)(hid_device*, unsigned char*, size_t) = nullptr;
    int (*hid_set_nonblocking)(hid_device*, int) = nullptr;
    int (*hid_send_feature_report)(hid_device*, const unsigned char*, size_t) = nullptr;
    int (*hid_get_feature_report)(hid_device*, unsigned char*, size_t) = nullptr;
    void (*hid_close)(hid_device*) = nullptr;
    int (*hid_get_manufacturer_string)(hid_device*, wchar_t*, size_t) = nullptr;
    int (*hid_get_product_string)(hid_device*, wchar_t*, size_t) = nullptr;
    int (*hid_get_serial_number_string)(hid_device*, wchar_t*, size_t) = nullptr;
    int (*hid_get_indexed_string)(hid_device*, int, wchar_t*, size_t) = nullptr;
    const wchar_t* (*hid_error)(hid_device*) = nullptr;

    bool libInit = false;
    bool libLoad = false;

    static QAtomicInt cntr;

private:
    void resolveEntries();

    static QLibrary m_lib;
};

#endif
