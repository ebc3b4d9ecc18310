/*
 * Gives scripts a `QDir` type whose objects read like arrays of directory entries. The constructor
 * turns its first argument into a QDir and newInstance() stores that in the object's data; the
 * property hooks fetch it back through dirOf() when a script reads `length` or an index. The class
 * object itself hangs on the global constructor's data, where construct() and the conversions find
 * it, so the conversions to script objects depend on the global `QDir` staying in place.
 */
#include "vorndirclass.h"

#include <QScriptContext>
#include <QScriptEngine>

#include "funcwrapper.h"
#include "qdirprototype.h"
#include "qfileinfowrapper.h"
#include "vorndirpropitr.h"

namespace {

// What the constructor lists: files and directories without "." and "..",
// in name order with case ignored.
constexpr QDir::Filters kListed = QDir::Dirs | QDir::Files | QDir::NoDot | QDir::NoDotDot;
// QDir::Name is zero, so this flag alone already sorts by name.
constexpr QDir::SortFlags kOrder = QDir::IgnoreCase;

// Since kListed has `Dirs` and not `AllDirs`, the name filter holds for subdirectories too: with
// `*.txt` a folder `etc` is left out.
QDir listed(const QString& path, const QString& nameFilter)
{
    return QDir(path, nameFilter, kOrder, kListed);
}

} // namespace

// The engine is the QObject parent and deletes this object, which is why install() can drop the
// pointer.
VornDirClass::VornDirClass(QScriptEngine* engine)
    : QObject(engine)
    , QScriptClass(engine)
{
    setObjectName(QStringLiteral("QDir"));
    qRegisterMetaType<VornDirClass*>("VornDirClass*");
    const int dirType = qRegisterMetaType<QDir>("QDir");
    qScriptRegisterMetaType<QDir>(engine, toScriptValue, fromScriptValue);
    m_length = engine->toStringHandle(QStringLiteral("length"));

    auto* proto = new QDirPrototype(this, dirType);
    m_prototype = engine->newQObject(proto, QScriptEngine::QtOwnership,
                                     QScriptEngine::ExcludeSuperClassMethods
                                         | QScriptEngine::ExcludeSuperClassProperties
                                         | QScriptEngine::SkipMethodsInEnumeration);
    QScriptValue global = engine->globalObject();
    m_prototype.setPrototype(global.property(QStringLiteral("Object")).property(QStringLiteral("prototype")));
    // property() hands out entries as QFileInfo objects, so that type has to be there; a
    // constructor already registered is kept.
    if (!global.property(QStringLiteral("QFileInfo")).isFunction())
        QFileInfoWrapper::registerWrapper(engine);

    m_constructor = engine->newFunction(construct, m_prototype, 3);
    m_constructor.setProperty(QStringLiteral("name"), QStringLiteral("QDir"), FuncWrapper::s_hiddenConst);
    m_constructor.setProperty(QStringLiteral("length"), 3, FuncWrapper::s_hiddenConst);
    global.setProperty(QStringLiteral("QDir"), m_constructor, FuncWrapper::s_hiddenConst);
    m_constructor.setData(engine->toScriptValue(this));
    // Array's forEach needs no real array, just `length` and indexes, and these objects answer
    // both.
    const QScriptValue forEach =
        global.property(QStringLiteral("Array")).property(QStringLiteral("prototype")).property(QStringLiteral("forEach"));
    m_prototype.setProperty(QStringLiteral("forEach"), forEach, FuncWrapper::s_hiddenConst);
}

QScriptValue VornDirClass::newInstance(const QDir& dir)
{
    return engine()->newObject(this, engine()->newVariant(QVariant::fromValue(dir)));
}

// The cast gives a pointer to the QDir inside the stored variant, not to a copy, so a change made
// through it stays with the script object.
QDir* VornDirClass::dirOf(const QScriptValue& object)
{
    const QScriptValue data = object.data();
    return data.isVariant() ? qscriptvalue_cast<QDir*>(data) : nullptr;
}

QScriptValue VornDirClass::construct(QScriptContext* context, QScriptEngine* engine)
{
    auto* dirs = qscriptvalue_cast<VornDirClass*>(context->callee().data());
    if (!dirs || context->argumentCount() == 0)
        return QScriptValue();
    const QScriptValue first = context->argument(0);
    // A copy keeps the source's filters and order; a second argument is not read in this case.
    if (first.instanceOf(context->callee())) {
        const QDir* dir = dirOf(first);
        return dirs->newInstance(dir ? *dir : QDir());
    }
    const QString nameFilter =
        context->argumentCount() > 1 ? context->argument(1).toString() : QStringLiteral("*");
    if (first.isString()) {
        const QString path = first.toString();
        QDir dir = listed(path, nameFilter);
        QString scriptDir;
        // A relative name is tried beside the script first. With no directory there,
        // makeAbsolute() resolves it against the process's working directory, so that call has to
        // come after this test.
        if (dir.isRelative() && FuncWrapper::getJsDir(engine, scriptDir)) {
            const QFileInfo beside(QDir(scriptDir), path);
            if (beside.isDir())
                dir = listed(beside.absoluteFilePath(), nameFilter);
        }
        dir.makeAbsolute();
        return dirs->newInstance(dir);
    }
    const QVariant data = first.data().toVariant();
    if (data.userType() == qMetaTypeId<QFileInfoJs>()) {
        const QFileInfoJs info = data.value<QFileInfoJs>();
        // isSequential() is asked first, so a pipe or device is not examined through info(). A
        // directory is listed itself, anything else through its absolutePathText().
        const bool isDir = !info.isSequential() && info.info().isDir();
        return dirs->newInstance(listed(isDir ? info.filePathOf() : info.absolutePathText(), nameFilter));
    }
    return QScriptValue();
}

QScriptValue VornDirClass::toScriptValue(QScriptEngine* engine, const QDir& dir)
{
    const QScriptValue ctor = engine->globalObject().property(QStringLiteral("QDir"));
    if (auto* dirs = qscriptvalue_cast<VornDirClass*>(ctor.data()))
        return dirs->newInstance(dir);
    return engine->newVariant(QVariant::fromValue(dir));
}

// There is no conversion from text: a string carries no QDir in its data and gets the fallback.
void VornDirClass::fromScriptValue(const QScriptValue& value, QDir& dir)
{
    const QVariant data = value.data().toVariant();
    dir = data.userType() == qMetaTypeId<QDir>() ? data.value<QDir>() : QDir(QString());
}

QScriptValue VornDirClass::newDirScriptObject(QScriptEngine* engine, const QDir& dir)
{
    if (!engine)
        return QScriptValue();
    const QScriptValue ctor = engine->globalObject().property(QStringLiteral("QDir"));
    auto* dirs = ctor.isFunction() ? qscriptvalue_cast<VornDirClass*>(ctor.data()) : nullptr;
    return dirs ? dirs->newInstance(QDir(dir.absolutePath())) : QScriptValue();
}

QScriptClass::QueryFlags VornDirClass::queryProperty(const QScriptValue& object, const QScriptString& name,
                                                     QueryFlags flags, uint* id)
{
    QDir* dir = dirOf(object);
    if (!dir)
        return QueryFlags();
    if (name == m_length)
        return flags;
    bool isIndex = false;
    const quint32 position = name.toArrayIndex(&isIndex);
    // Declining a name leaves it to the ordinary look-up, which is how methods on the prototype
    // are found.
    if (!isIndex)
        return QueryFlags();
    *id = position;
    // Past the end, reading is declined but writing is still claimed: with 3 entries, d[3] reads
    // as undefined, while d[3] = 1 ends in setProperty() and is dropped.
    if ((flags & HandlesReadAccess) && position >= dir->count())
        flags &= ~HandlesReadAccess;
    return flags;
}

QScriptValue VornDirClass::property(const QScriptValue& object, const QScriptString& name, uint id)
{
    QDir* dir = dirOf(object);
    if (!dir)
        return QScriptValue();
    if (name == m_length)
        return uint(dir->count());
    if (id >= dir->count())
        return QScriptValue();
    return QFileInfoWrapper::toScriptValueNew(engine(), QFileInfoJs(*dir, (*dir)[int(id)]));
}

// The entries are the directory's: writes are taken and change nothing.
void VornDirClass::setProperty(QScriptValue& object, const QScriptString& name, uint id, const QScriptValue& value)
{
    Q_UNUSED(object)
    Q_UNUSED(name)
    Q_UNUSED(id)
    Q_UNUSED(value)
}

QScriptValue::PropertyFlags VornDirClass::propertyFlags(const QScriptValue& object, const QScriptString& name,
                                                        uint id)
{
    Q_UNUSED(object)
    Q_UNUSED(id)
    if (name == m_length)
        return QScriptValue::Undeletable | QScriptValue::SkipInEnumeration;
    return QScriptValue::Undeletable;
}

QScriptClassPropertyIterator* VornDirClass::newIterator(const QScriptValue& object)
{
    return new VornDirPropItr(object);
}

// newObject() in newInstance() takes the new object's prototype from here.
QScriptValue VornDirClass::prototype() const
{
    return m_prototype;
}

QString VornDirClass::name() const
{
    return QStringLiteral("QDir");
}
