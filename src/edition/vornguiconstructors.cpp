/*
 * Holds one process-wide map from a class name to the ordered functions that install its
 * constructors into a script engine. Every access goes through the same mutex.
 */
#include "vornguiconstructors.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct Table
{
    QMutex lock;
    QHash<QString, QVector<VornGuiConstructors::Installer>> byName;
};

Table& table()
{
    static Table instance;
    return instance;
}

} // namespace

void VornGuiConstructors::add(const QString& name, const QVector<Installer>& installers)
{
    Table& t = table();
    QMutexLocker locker(&t.lock);
    // A second add under the same name replaces the earlier list, it does not extend it.
    t.byName.insert(name, installers);
}

QVector<VornGuiConstructors::Installer> VornGuiConstructors::find(const QString& name)
{
    // Class names have at least two letters: "Q" and one more.
    if (name.size() < 2)
        return {};
    Table& t = table();
    QMutexLocker locker(&t.lock);
    return t.byName.value(name);
}

QStringList VornGuiConstructors::names()
{
    Table& t = table();
    QMutexLocker locker(&t.lock);
    QStringList names = t.byName.keys();
    names.sort();
    return names;
}
