/*
 * Loads the hidapi library at run time and fills the object's function pointers from it. The
 * constructor tries the candidate files in turn, resolves the entries and then starts hidapi, so
 * libLoad tells that a library was found and libInit that it also started. The library handle is
 * static, while the pointers and flags belong to the instance.
 */
#include "hidcontrol.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDateTime>
#include <QFileInfo>
#include <QLibrary>

QLibrary HidControl::m_lib;
QAtomicInt HidControl::cntr;

HidControl::HidControl()
{
    if (init_resolve() != 0 || !libLoad)
        return;
    // hid_init returns 0 on success. The null test comes first because an entry the library lacks
    // resolves to null.
    libInit = hid_init && hid_init() == 0;
}

HidControl::~HidControl()
{
    if (!m_lib.isLoaded())
        return;
    // hid_exit has to run before the unload, while its code is still mapped.
    if (hid_exit)
        hid_exit();
    libInit = false;
    m_lib.unload();
}

QStringList HidControl::candidateNames(const QString& applicationDir)
{
    return {applicationDir + QStringLiteral("/../lib64/hidapi"), applicationDir + QStringLiteral("/hidapi"),
            QStringLiteral("hidapi"),
            // Debian has no libhidapi.so: one library per back end.
            QStringLiteral("libhidapi-hidraw.so.0"), QStringLiteral("libhidapi-libusb.so.0")};
}

int HidControl::init_resolve()
{
    libLoad = m_lib.isLoaded();
    const QStringList names = candidateNames(QCoreApplication::applicationDirPath());
    // Stops at the first file that loads. If the library is loaded already, the loop is skipped
    // but the entries are still resolved, as a new object's pointers start as null.
    for (int i = 0; i < names.size() && !m_lib.isLoaded(); ++i) {
        m_lib.setFileName(names.at(i));
        m_lib.load();
    }
    libLoad = m_lib.isLoaded();
    if (!libLoad) {
        qCritical().noquote() << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh:mm:ss.zzz"))
                              << QStringLiteral("%1:%2").arg(QLatin1String("hidcontrol")).arg(__LINE__)
                              << "init_resolve()\thidapi: no load library";
        return -1;
    }
    resolveEntries();
    return 0;
}

template <class F>
static void resolve(QLibrary& lib, F*& entry, const char* name)
{
    // F is deduced from the member, so the cast takes its signature from the header's declaration.
    entry = reinterpret_cast<F*>(lib.resolve(name));
}

void HidControl::resolveEntries()
{
    resolve(m_lib, hid_init, "hid_init");
    resolve(m_lib, hid_exit, "hid_exit");
    resolve(m_lib, hid_enumerate, "hid_enumerate");
    resolve(m_lib, hid_free_enumeration, "hid_free_enumeration");
    resolve(m_lib, hid_open, "hid_open");
    resolve(m_lib, hid_open_path, "hid_open_path");
    resolve(m_lib, hid_write, "hid_write");
    resolve(m_lib, hid_read_timeout, "hid_read_timeout");
    resolve(m_lib, hid_read, "hid_read");
    resolve(m_lib, hid_set_nonblocking, "hid_set_nonblocking");
    resolve(m_lib, hid_send_feature_report, "hid_send_feature_report");
    resolve(m_lib, hid_get_feature_report, "hid_get_feature_report");
    resolve(m_lib, hid_close, "hid_close");
    resolve(m_lib, hid_get_manufacturer_string, "hid_get_manufacturer_string");
    resolve(m_lib, hid_get_product_string, "hid_get_product_string");
    resolve(m_lib, hid_get_serial_number_string, "hid_get_serial_number_string");
    resolve(m_lib, hid_get_indexed_string, "hid_get_indexed_string");
    resolve(m_lib, hid_error, "hid_error");
}
