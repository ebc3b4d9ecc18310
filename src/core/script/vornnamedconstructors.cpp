/*
 * Maps constructor names to installer functions under a mutex; find() hands an installer back and
 * leaves running it to the caller.
 */
#include "vornnamedconstructors.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct Table
{
    QMutex mutex;
    QHash<QString, VornNamedConstructors::Installer> installers;
};

Table& table()
{
    static Table t;
    return t;
}

} // namespace

void VornNamedConstructors::add(const QString& name, Installer installer)
{
    Table& t = table();
    QMutexLocker lock(&t.mutex);
    // A null is dropped, so a null from find() can only mean an unknown name.
    if (installer)
        t.installers.insert(name, installer);
}

VornNamedConstructors::Installer VornNamedConstructors::find(const QString& name)
{
    Table& t = table();
    QMutexLocker lock(&t.mutex);
    return t.installers.value(name, nullptr);
}

QStringList VornNamedConstructors::names()
{
    Table& t = table();
    QMutexLocker lock(&t.mutex);
    QStringList all = t.installers.keys();
    all.sort();
    return all;
}
