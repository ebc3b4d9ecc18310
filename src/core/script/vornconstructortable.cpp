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

Table& table()
{
    static Table t;
    return t;
}

} // namespace

void VornConstructorTable::add(Installer installer)
{
    Table& t = table();
    QMutexLocker lock(&t.mutex);
    if (installer && !t.installers.contains(installer))
        t.installers.append(installer);
}

void VornConstructorTable::installAll(QScriptEngine* engine)
{
    Table& t = table();
    QVector<Installer> installers;
    {
        QMutexLocker lock(&t.mutex);
        installers = t.installers;
    }
    for (const Installer install : installers)
        install(engine);
}
