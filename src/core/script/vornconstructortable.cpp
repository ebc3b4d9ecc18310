/*
 * Keeps two mutex-guarded lists of installer functions, one for posts and one for script threads,
 * and runs the chosen list on a given engine.
 */
#include "vornconstructortable.h"

#include <QMutex>
#include <QMutexLocker>
#include <QVector>

namespace {

struct Table
{
    QMutex mutex;
    QVector<VornConstructorTable::Installer> installers;
};

Table& table(VornConstructorTable::Engines engines)
{
    static Table posts;
    static Table threads;
    return engines == VornConstructorTable::Engines::Thread ? threads : posts;
}

} // namespace

void VornConstructorTable::add(Installer installer, Engines engines)
{
    Table& t = table(engines);
    QMutexLocker lock(&t.mutex);
    if (installer && !t.installers.contains(installer))
        t.installers.append(installer);
}

void VornConstructorTable::installAll(QScriptEngine* engine, Engines engines)
{
    Table& t = table(engines);
    QVector<Installer> installers;
    {
        // The copy lets the installers run without the lock; one that calls add() would otherwise
        // deadlock, as the mutex is not recursive.
        QMutexLocker lock(&t.mutex);
        installers = t.installers;
    }
    for (const Installer install : installers)
        install(engine);
}
