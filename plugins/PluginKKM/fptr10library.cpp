/*
 * Counts the users of one process-wide driver library. An acquire() that finds it not loaded
 * searches, loads and binds it, and the release() that brings the count to zero clears the
 * pointers and unloads it.
 */
#include "fptr10library.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QMutex>

#include "fptr10entrypoints.h"
#include "vorntrace.h"

const char* const Fptr10Library::kFileName = "libfptr10.so";

namespace {

QMutex s_lock;
QLibrary s_library;
bool s_initOk = false;
int s_users = 0;

// Beside the program (a private copy in ../lib64 first), then the system's
// own search.
QStringList candidates()
{
    const QString dir = QCoreApplication::applicationDirPath();
    const QString name = QLatin1String(Fptr10Library::kFileName);
    return {dir + QStringLiteral("/../lib64/") + name, dir + QLatin1Char('/') + name, name};
}

} // namespace

// Runs with the lock held by acquire(); the mutex is not recursive, so taking it again here would
// deadlock.
int Fptr10Library::init_resolve()
{
    // A loaded library is not bound again, because other registers may be reading its pointers
    // without the lock.
    if (s_library.isLoaded())
        return 0;
    for (const QString& candidate : candidates()) {
        s_library.setFileName(candidate);
        if (s_library.load())
            break;
    }
    if (!s_library.isLoaded()) {
        VORN_TRACE_PLAIN << "libfptr10.so: no load library";
        return -65535;
    }
    Fptr10EntryPoints::bind(s_library);
    return 0;
}

void Fptr10Library::terminateMethods()
{
    s_initOk = false;
    Fptr10EntryPoints::clear();
}

bool Fptr10Library::acquire()
{
    QMutexLocker lock(&s_lock);
    init_resolve();
    s_initOk = s_library.isLoaded() && Fptr10EntryPoints::pointer(Fptr10EntryPoints::create);
    if (s_initOk)
        ++s_users;
    return s_initOk;
}

void Fptr10Library::release()
{
    QMutexLocker lock(&s_lock);
    if (--s_users > 0)
        return;
    // The pointers go first, while the addresses in them are still valid.
    terminateMethods();
    s_library.unload();
}

bool Fptr10Library::isLoaded()
{
    QMutexLocker lock(&s_lock);
    return s_library.isLoaded();
}

QString Fptr10Library::fileName()
{
    QMutexLocker lock(&s_lock);
    return s_library.fileName();
}
