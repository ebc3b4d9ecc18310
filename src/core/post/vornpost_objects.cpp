#include "vornpost.h"

#include <QCoreApplication>
#include <QScriptEngine>
#include <QThread>

#include <algorithm>

#include "vornfreename.h"
#include "vornlog.h"

namespace {

// The bound on tries keeps a post whose name space is nearly used up from
// searching for ever.
constexpr quint32 kNameDraws = 4096;
constexpr quint32 kNameSpace = 0x1000000;

} // namespace

QList<QObject*> VornPost::postObjects() const
{
    QList<QObject*> objects = children();
    for (const QPointer<QObject>& object : m_objects) {
        if (object)
            objects << object.data();
    }
    if (engine)
        objects << engine->children();
    return objects;
}

QObject* VornPost::findObject(const QString& name) const
{
    const QList<QObject*> objects = postObjects();
    for (auto it = objects.crbegin(); it != objects.crend(); ++it) {
        if ((*it)->objectName() == name)
            return *it;
    }
    return nullptr;
}

bool VornPost::isExistObject(QString name)
{
    return findObject(name) != nullptr;
}

QString VornPost::genName(QString prefix)
{
    const QString name = vornFreeName(prefix, kNameSpace, kNameDraws,
                                      [this](const QString& candidate) { return isExistObject(candidate); });
    if (name.isEmpty())
        VLOG(tr("не удалось подобрать свободное имя объекта для '%1'").arg(prefix), -1);
    return name;
}

void VornPost::insertObject(QString objName, QObject* obj)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application || QThread::currentThread() != application->thread())
        return;
    if (!obj || !obj->metaObject()->superClass())
        return;
    const QString className = QString::fromLatin1(obj->metaObject()->className());
    obj->setObjectName(objName.isEmpty() ? genName(className.toLower()) : objName);
    const bool widget = obj->isWidgetType();
    if (widget && !m_objects.contains(obj))
        m_objects << obj;
    disconnect(obj, &QObject::destroyed, this, &VornPost::del);
    connect(obj, &QObject::destroyed, this, &VornPost::del);
    if (logThreshold() >= 6) {
        const QString label = QStringLiteral("%1(\"%2\")").arg(className, obj->objectName());
        logMsg(this, __FILE__, __LINE__, "insertObject",
               tr("создан объект поста %1").arg(label + (widget ? QStringLiteral(" Widget") : QString())), 5);
    }
}

void VornPost::del(QObject* object)
{
    m_objects.erase(std::remove_if(m_objects.begin(), m_objects.end(),
                                   [object](const QPointer<QObject>& entry) { return !entry || entry == object; }),
                    m_objects.end());
}
