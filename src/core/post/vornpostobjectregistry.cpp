/*
 * Gathers a post's objects from three sources and names, finds and deletes them. The combined list
 * is built afresh for each request; only widgets have a stored list, made of guarded pointers.
 * Bulk deletion walks a reversed snapshot of that combined list and tests each entry again before
 * use. Deletion by name or by a single pointer goes through removeObject, which chooses the ending
 * the class needs, while the bulk deletions destroy their objects at once.
 */
#include "vornpostobjectregistry.h"

#include <QScriptEngine>
#include <QThread>

#include <algorithm>

#include "vorndebugcontroller.h"
#include "vornfreename.h"
#include "vornhttpconnection.h"
#include "vornlog.h"
#include "vornpostcontext.h"
#include "vornscriptobjects.h"
#include "vorntext.h"
#include "vornxmlextendableobject.h"

namespace {

// The bound on tries keeps a post whose name space is nearly used up from
// searching for ever.
constexpr quint32 kNameDraws = 4096;
// 0x1000000 is 16 to the power of 6, so each value below it fits into six hexadecimal digits.
constexpr quint32 kNameSpace = 0x1000000;
constexpr int kObjectLogLevel = 6;
constexpr int kRemoveLogLevel = 4;
constexpr int kPluginObjectLogLevel = 2;

bool isObjectName(const QString& name)
{
    if (name.isEmpty())
        return false;
    // Compares code units with ASCII ranges, so the locale plays no part and a Cyrillic letter is
    // refused.
    for (const QChar c : name) {
        const ushort u = c.unicode();
        const bool letter = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9');
        if (!letter && u != '.' && u != ':' && u != '_')
            return false;
    }
    return true;
}

// "Ns::Class" compares as "Class".
QString comparedClassName(const QObject* object)
{
    // The search starts at position 1, so a leading "::" alone does not count as a namespace. The
    // second part is the one taken: "A::B::C" compares as "B".
    const QString name = QString::fromLatin1(object->metaObject()->className());
    if (name.indexOf(QLatin1String("::"), 1) < 0)
        return name;
    return name.split(QStringLiteral("::")).value(1);
}

bool belongsTo(const QObject* object, const QStringList& classNames)
{
    const QString name = comparedClassName(object);
    for (const QString& listed : classNames) {
        // In "VornTestThing" the text "TestThing" starts at position 4. The end is not compared,
        // so "VornTestThingItem" matches "TestThing" too.
        if (name == listed || name.indexOf(listed) == 4)
            return true;
    }
    return false;
}

// Objects whose work must be stopped before they go; reached by name, they
// sit in the areas above the post.
struct StoppingClass
{
    const char* className;
    const char* stop;
};
// removeObject compares these names exactly, so a derived class with its own meta-object needs its
// own row. The stop methods are called by name and must be known to the meta-object system.
const StoppingClass kStoppingClasses[] = {
    {"VornSerialTaskWrap", "perform_cancel"},
    {"VornSerial", "close"},
    {"VornQSerial", "close"},
};

} // namespace

VornPostObjectRegistry::VornPostObjectRegistry(const VornPostContext& context)
    : m_context(context)
{
}

QList<QObject*> VornPostObjectRegistry::objects() const
{
    // The order decides what "newest" means to callers that read backwards: the engine's children
    // first, then widgets, then the post's children. The engine itself may be among the post's
    // children, which is why the deleting methods test for it.
    QList<QObject*> objects = m_context.object.children();
    for (const QPointer<QObject>& object : m_widgets) {
        if (object)
            objects << object.data();
    }
    if (QScriptEngine* engine = m_context.engine.data())
        objects << engine->children();
    return objects;
}

// Guarded, since deleting one object may delete others of the list.
QList<QPointer<QObject>> VornPostObjectRegistry::newestFirst() const
{
    const QList<QObject*> all = objects();
    return QList<QPointer<QObject>>(all.crbegin(), all.crend());
}

QObject* VornPostObjectRegistry::find(const QString& name) const
{
    // When several objects share a name, the one latest in the list hides the others.
    const QList<QObject*> all = objects();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if ((*it)->objectName() == name)
            return *it;
    }
    return nullptr;
}

QString VornPostObjectRegistry::genName(const QString& prefix) const
{
    // The name is free across all three sources at this moment only; nothing reserves it until an
    // object carries it.
    const QString name = vornFreeName(prefix, kNameSpace, kNameDraws,
                                      [this](const QString& candidate) { return find(candidate) != nullptr; });
    if (name.isEmpty())
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("не удалось подобрать свободное имя объекта для '%1'").arg(prefix), LogFailure);
    return name;
}

bool VornPostObjectRegistry::insertObject(const QString& objName, QObject* object)
{
    QCoreApplication* application = QCoreApplication::instance();
    // The widget list has no lock, so a call from another thread is turned away before anything
    // changes.
    if (!application || QThread::currentThread() != application->thread())
        return false;
    if (!object || !object->metaObject()->superClass())
        return false;
    const QString className = QString::fromLatin1(object->metaObject()->className());
    // The class name in lower case is the prefix, so an unnamed QPushButton becomes
    // "qpushbutton_XXXXXX".
    object->setObjectName(objName.isEmpty() ? genName(className.toLower()) : objName);
    const bool widget = object->isWidgetType();
    // Nothing is reparented here: an object that is no widget is found later only if it is a child
    // of the post or of its engine.
    if (widget && !m_widgets.contains(object))
        m_widgets << object;
    VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__,
              tr("создан объект поста %1")
                  .arg(QStringLiteral("%1(\"%2\")").arg(className, object->objectName())
                       + (widget ? QStringLiteral(" Widget") : QString())),
              kObjectLogLevel);
    return true;
}

void VornPostObjectRegistry::forget(QObject* object)
{
    // Compares addresses without reading the object, and drops the entries of widgets already gone
    // in the same pass.
    m_widgets.erase(std::remove_if(m_widgets.begin(), m_widgets.end(),
                                   [object](const QPointer<QObject>& entry) { return !entry || entry == object; }),
                    m_widgets.end());
}

void VornPostObjectRegistry::destroyObject(QObject* object)
{
    VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("удалить объект %1").arg(VornText::objectLabel(object)), kObjectLogLevel);
    // Anything but a widget moves to the application first, so the post or engine no longer counts
    // it as a child while its destructor runs.
    if (object->isWidgetType())
        m_widgets.removeAll(object);
    else
        object->setParent(QCoreApplication::instance());
    delete object;
}

void VornPostObjectRegistry::deleteObjects()
{
    QList<QPointer<QObject>> configurationObjects;
    for (const QPointer<QObject>& entry : newestFirst()) {
        QObject* object = entry.data();
        // The debugger goes with the engine, after its thread has ended.
        if (!object || object == m_context.engine.data() || vornClassIs(object, "VornExtention")
            || qobject_cast<VornDebugController*>(object))
            continue;
        // Held back until the walk is over. The entries stay guarded because deleting a script
        // object may take one of these along.
        if (qobject_cast<VornXmlExtendableObject*>(object)) {
            configurationObjects << object;
            continue;
        }
        destroyObject(object);
    }
    for (const QPointer<QObject>& object : configurationObjects) {
        if (object)
            destroyObject(object.data());
    }
}

void VornPostObjectRegistry::deleteAll()
{
    // Unlike deleteObjects, this takes extensions too and gives configuration objects no later
    // turn. Widget entries need no removal, since their guarded pointers turn null.
    for (const QPointer<QObject>& entry : newestFirst()) {
        QObject* object = entry.data();
        if (!object || qobject_cast<QScriptEngine*>(object) || qobject_cast<VornDebugController*>(object))
            continue;
        VLOG_FROM(&m_context.object, __FILE__, __FUNCTION__, tr("удалить объект %1").arg(VornText::objectLabel(object)), kObjectLogLevel);
        delete object;
    }
}

// Cuts every link between the post and the object, then deletes it at once.
void VornPostObjectRegistry::cutAndDelete(QObject* object)
{
    // The first call silences the object for all receivers, including its destroyed() signal; the
    // second stops the post's signals from reaching it.
    QObject::disconnect(object, nullptr, nullptr, nullptr);
    QObject::disconnect(&m_context.object, nullptr, object, nullptr);
    if (object->isWidgetType())
        m_widgets.removeOne(object);
    else
        object->setParent(QCoreApplication::instance());
    delete object;
}

bool VornPostObjectRegistry::removeObject(QObject* object)
{
    if (!object) {
        VLOG_FROM(&m_context.object, __FILE__, "removeObject", tr("аргументом функции может выступать только объект"), LogFailure);
        return false;
    }
    if (object == m_context.engine.data())
        return false;
    // The list holds live objects only and the test compares addresses, so the pointer is not
    // followed before it is known to be the post's.
    if (!objects().contains(object)) {
        // The message has failure level, yet it is written only when logging at level 6 passes.
        if (logPasses(kObjectLogLevel))
            VLOG_FROM(&m_context.object, __FILE__, "removeObject", tr("попытка удаления не существующего объекта поста"), LogFailure);
        return false;
    }
    VLOG_FROM(&m_context.object, __FILE__, "removeObject", tr("удален объект '%1'").arg(VornText::objectLabel(object)),
              kRemoveLogLevel);
    // True is returned although nothing is deleted here. The new parent takes the connection out
    // of the post's children, and the new name frees the old one.
    if (auto* http = qobject_cast<VornHttpConnection*>(object)) {
        // A parked connection goes back to the server and ends with its socket.
        http->setParent(m_context.server.data());
        http->setObjectName(QStringLiteral("http"));
        http->disconnectFromHost();
        return true;
    }
    // The abort is a direct call and so ends before deletion is scheduled. Until the event loop
    // runs the deletion, the object stays in the post and can still be found by name.
    if (vornClassIs(object, "VornHttpRequester")) {
        if (object->property("isBusy").toBool())
            QMetaObject::invokeMethod(object, "abort", Qt::DirectConnection);
        object->deleteLater();
        return true;
    }
    for (const StoppingClass& stopping : kStoppingClasses) {
        if (qstrcmp(object->metaObject()->className(), stopping.className) == 0) {
            QMetaObject::invokeMethod(object, stopping.stop, Qt::DirectConnection);
            object->deleteLater();
            return true;
        }
    }
    cutAndDelete(object);
    return true;
}

bool VornPostObjectRegistry::deleteByName(const QString& name)
{
    // This check also stops an empty name, which find would match with an unnamed object.
    if (!isObjectName(name))
        return false;
    QObject* object = find(name);
    return object && removeObject(object);
}

int VornPostObjectRegistry::deleteNamed(const QScriptValue& names)
{
    if (names.isString())
        return deleteByName(names.toString()) ? 1 : 0;
    if (!names.isArray())
        return 0;
    // Each name is looked up afresh, so for objects deleted at once ["a", "a"] removes two objects
    // named "a", the newest first, and gives 2. Elements that are not strings are passed over.
    int count = 0;
    const int length = names.property(QStringLiteral("length")).toInt32();
    for (int i = 0; i < length; ++i) {
        const QScriptValue name = names.property(quint32(i));
        if (name.isString() && deleteByName(name.toString()))
            ++count;
    }
    return count;
}

void VornPostObjectRegistry::deleteClassObjects(const QStringList& classNames)
{
    // Objects go at once, not through removeObject, because unloadPlugin hands the plug-in to the
    // host right afterwards; a postponed deletion would run the destructor after that.
    for (const QPointer<QObject>& entry : newestFirst()) {
        QObject* object = entry.data();
        if (!object || object == m_context.engine.data() || !belongsTo(object, classNames))
            continue;
        if (logPasses(kRemoveLogLevel))
            VLOG_FROM(&m_context.object, __FILE__, "deletePluginObjects",
                      tr("удалить порожденный от плагина объект %1").arg(VornText::objectLabel(object)),
                      kPluginObjectLogLevel);
        cutAndDelete(object);
    }
}
