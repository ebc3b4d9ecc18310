/*
 * Looks up the library's entry under a lock and keeps the table once it is non-null; after a null
 * result the next call searches again.
 */
#include "adxdaqlibrary.h"

#include <QMutex>
#include <QMutexLocker>

#include <dlfcn.h>

namespace {

QMutex g_lock;
const AdxDaqNaviTable* g_table = nullptr;

} // namespace

const AdxDaqNaviTable* AdxDaqLibrary::table()
{
    QMutexLocker lock(&g_lock);
    if (g_table)
        return g_table;
    auto entry = reinterpret_cast<AdxDaqNaviLibInitializeFn>(dlsym(RTLD_DEFAULT, "AdxDaqNaviLibInitialize"));
    if (entry)
        g_table = entry();
    return g_table;
}
