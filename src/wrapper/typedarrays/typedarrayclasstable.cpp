#include "typedarrayclasstable.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QScriptClass>
#include <QScriptEngine>
#include <array>
#include <memory>
#include <vector>

#include "typedarraytypes.h"

namespace {

constexpr size_t kTypeCount = std::size(kTypedArrayNames);

// An engine's classes. The guard reads empty once the engine is gone,
// whatever was disconnected from it, so a dead engine's entry is known even
// when a new engine takes its address.
struct EngineClasses
{
    QPointer<QScriptEngine> engine;
    std::array<std::shared_ptr<QScriptClass>, kTypeCount> classes;
};

// Post engines all run in the main thread; the lock serves engines of
// other threads.
struct Table
{
    QMutex mutex;
    QHash<const QScriptEngine*, EngineClasses> entries;
};

Table& table()
{
    static Table t;
    return t;
}

// The entries of dead engines leave the table; their classes are deleted
// by the caller, outside the lock and after their engines are gone.
void takeDeadEntries(Table& t, std::vector<EngineClasses>& dead)
{
    for (auto it = t.entries.begin(); it != t.entries.end();) {
        if (it->engine.isNull()) {
            dead.push_back(*it);
            it = t.entries.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

QScriptClass* TypedArrayClassTable::find(QScriptEngine* engine, int typeIndex, Maker make)
{
    std::vector<EngineClasses> dead;
    Table& t = table();
    QMutexLocker lock(&t.mutex);
    auto it = t.entries.find(engine);
    if (it == t.entries.end() || it->engine.isNull()) {
        takeDeadEntries(t, dead);
        it = t.entries.insert(engine, EngineClasses{engine, {}});
    }
    std::shared_ptr<QScriptClass>& slot = it->classes[size_t(typeIndex)];
    if (!slot)
        slot.reset(make(engine));
    return slot.get();
}

bool TypedArrayClassTable::holds(const QScriptEngine* engine)
{
    Table& t = table();
    QMutexLocker lock(&t.mutex);
    const auto it = t.entries.constFind(engine);
    return it != t.entries.constEnd() && !it->engine.isNull();
}
