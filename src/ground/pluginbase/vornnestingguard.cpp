/*
 * Puts a checking function in front of wrapper methods that take variant arguments. guardMethods
 * gets the method names from a per-class cache shared by all threads, then replaces each wrapper
 * property by a guard that holds the original function as its data. When a script calls the guard,
 * callChecked tests the arguments and either throws or forwards the call.
 */
#include "vornnestingguard.h"

#include <QHash>
#include <QMetaMethod>
#include <QMutex>
#include <QScriptContext>
#include <QScriptEngine>
#include <QStringList>

#include "funcwrapper.h"
#include "vornvaluenesting.h"

namespace {

bool convertsRecursively(int type)
{
    return type == QMetaType::QVariant || type == QMetaType::QVariantList || type == QMetaType::QVariantMap
        || type == QMetaType::QVariantHash;
}

bool takesVariant(const QMetaMethod& method)
{
    for (int i = 0; i < method.parameterCount(); ++i) {
        if (convertsRecursively(method.parameterType(i)))
            return true;
    }
    return false;
}

// A signal keeps its own function: scripts connect to it.
QStringList namesTakingVariants(const QMetaObject* meta)
{
    QStringList names;
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        const QString name = QString::fromLatin1(method.name());
        // Overloads share one wrapper property, so a name is listed once even if several overloads
        // take variants; the original function still chooses among them.
        if (method.access() != QMetaMethod::Private && method.methodType() != QMetaMethod::Signal && takesVariant(method)
            && !names.contains(name))
            names.append(name);
    }
    return names;
}

// Engines of several threads wrap objects of one class.
const QStringList& guardedNames(const QMetaObject* meta)
{
    // The lock covers both lookup and insertion, so a class is scanned once even when two threads
    // ask for it together.
    static QMutex mutex;
    static QHash<const QMetaObject*, QStringList> known;
    QMutexLocker lock(&mutex);
    auto it = known.find(meta);
    if (it == known.end())
        it = known.insert(meta, namesTakingVariants(meta));
    return it.value();
}

} // namespace

void VornNestingGuard::guardMethods(QScriptEngine* engine, QScriptValue& wrapper)
{
    const QObject* object = wrapper.toQObject();
    if (!engine || !object)
        return;
    for (const QString& name : guardedNames(object->metaObject())) {
        // Read before the property is replaced: afterwards the name leads to the guard, and only
        // the guard's data still leads to the method.
        const QScriptValue method = wrapper.property(name);
        if (!method.isFunction())
            continue;
        // The guard reports the method's own argument count to scripts.
        const int length = method.property(QStringLiteral("length")).toInt32();
        QScriptValue guard = engine->newFunction(callChecked, length);
        guard.setData(method);
        guard.setProperty(QStringLiteral("name"), name, FuncWrapper::s_hiddenConst);
        wrapper.setProperty(name, guard);
    }
}

// The method is the function's data; its exceptions stay pending for the
// caller.
QScriptValue VornNestingGuard::callChecked(QScriptContext* context, QScriptEngine* engine)
{
    Q_UNUSED(engine)
    if (!VornValueNesting::argumentsWithinLimit(context))
        return VornValueNesting::throwRefusal(context);
    // Passes on the script's `this` and the whole arguments object, so the method sees the call as
    // it was made.
    return context->callee().data().call(context->thisObject(), context->argumentsObject());
}
