#include "vornpostobjectregistry.h"

#include <QScriptEngine>
#include <QThread>

#include <algorithm>

#include "vornfreename.h"
#include "vornlog.h"
#include "vornpost.h"
#include "vornscriptobjects.h"
#include "vorntext.h"

namespace {

// The bound on tries keeps a post whose name space is nearly used up from
// searching for ever.
constexpr quint32 kNameDraws = 4096;
constexpr quint32 kNameSpace = 0x1000000;
constexpr int kObjectLogLevel = 6;

} // namespace

VornPostObjectRegistry::VornPostObjectRegistry(VornPost& post)
    : m_post(post)
{
}

QList<QObject*> VornPostObjectRegistry::objects() const
{
    QList<QObject*> objects = m_post.children();
    for (const QPointer<QObject>& object : m_widgets) {
        if (object)
            objects << object.data();
    }
    if (QScriptEngine* engine = m_post.scriptEngine())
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
    const QList<QObject*> all = objects();
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if ((*it)->objectName() == name)
            return *it;
    }
    return nullptr;
}

QString VornPostObjectRegistry::genName(const QString& prefix) const
{
    const QString name = vornFreeName(prefix, kNameSpace, kNameDraws,
                                      [this](const QString& candidate) { return find(candidate) != nullptr; });
    if (name.isEmpty())
        VLOG_FROM(&m_post, __FILE__, __FUNCTION__, tr("не удалось подобрать свободное имя объекта для '%1'").arg(prefix), -1);
    return name;
}

bool VornPostObjectRegistry::insertObject(const QString& objName, QObject* object)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return false;
    if (!object || !object->metaObject()->superClass())
        return false;
    const QString className = QString::fromLatin1(object->metaObject()->className());
    object->setObjectName(objName.isEmpty() ? genName(className.toLower()) : objName);
    const bool widget = object->isWidgetType();
    if (widget && !m_widgets.contains(object))
        m_widgets << object;
    VLOG_FROM(&m_post, __FILE__, __FUNCTION__,
              tr("создан объект поста %1")
                  .arg(QStringLiteral("%1(\"%2\")").arg(className, object->objectName())
                       + (widget ? QStringLiteral(" Widget") : QString())),
              kObjectLogLevel);
    return true;
}

void VornPostObjectRegistry::forget(QObject* object)
{
    m_widgets.erase(std::remove_if(m_widgets.begin(), m_widgets.end(),
                                   [object](const QPointer<QObject>& entry) { return !entry || entry == object; }),
                    m_widgets.end());
}

void VornPostObjectRegistry::destroyObject(QObject* object)
{
    VLOG_FROM(&m_post, __FILE__, __FUNCTION__, tr("удалить объект %1").arg(VornText::objectLabel(object)), kObjectLogLevel);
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
        if (!object || object == m_post.scriptEngine() || vornClassIs(object, "VornExtention"))
            continue;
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
    for (const QPointer<QObject>& entry : newestFirst()) {
        QObject* object = entry.data();
        if (!object || qobject_cast<QScriptEngine*>(object))
            continue;
        VLOG_FROM(&m_post, __FILE__, __FUNCTION__, tr("удалить объект %1").arg(VornText::objectLabel(object)), kObjectLogLevel);
        delete object;
    }
}
