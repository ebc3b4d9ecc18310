/*
 * Records each name passed to VornGuiConstructors::add() on its way to the real table. The linker
 * routes the call to the __wrap_ function, which stores the name and then calls the __real_ one
 * with the same arguments. names() reads the same set later, under the same lock.
 */
#include "vorndocguinames.h"

#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QVector>

class QScriptEngine;

namespace {

using Installer = void (*)(QScriptEngine*);

struct Recorded
{
    QMutex lock;
    QSet<QString> names;
};

Recorded& recorded()
{
    // Built on first use, so an add() during static initialisation finds it ready.
    static Recorded instance;
    return instance;
}

}  // namespace

// VornGuiConstructors::add(const QString&, const QVector<Installer>&) by its
// linker name; CMakeLists.txt wraps the same name.
extern "C" void __real__ZN19VornGuiConstructors3addERK7QStringRK7QVectorIPFvP13QScriptEngineEE(const QString& name,
                                                                                             const QVector<Installer>& installers);

extern "C" void __wrap__ZN19VornGuiConstructors3addERK7QStringRK7QVectorIPFvP13QScriptEngineEE(const QString& name,
                                                                                             const QVector<Installer>& installers)
{
    {
        Recorded& r = recorded();
        QMutexLocker locker(&r.lock);
        r.names.insert(name);
    }
    // The lock is released before the table's own code runs.
    __real__ZN19VornGuiConstructors3addERK7QStringRK7QVectorIPFvP13QScriptEngineEE(name, installers);
}

QStringList VornDocGuiNames::names()
{
    Recorded& r = recorded();
    QMutexLocker locker(&r.lock);
    QStringList names(r.names.begin(), r.names.end());
    names.sort();
    return names;
}
