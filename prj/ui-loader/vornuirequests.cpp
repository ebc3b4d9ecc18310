/*
 * Carries out the driver's requests on the live form: reading one or many properties, copying a
 * property to another object, connecting a signal to a slot, and choosing the geometry folder.
 * Endpoints pass through resolve(), which turns a name and a "prop" into exactly one object and
 * the text of its member. When resolve() or declared() returns false, the refusal text has already
 * been sent, so the callers just give up or skip the element. Objects are looked up afresh for
 * each request and not kept afterwards.
 */
#include "vornuirequests.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QWidget>

#include "vornuigeometry.h"
#include "vornuistate.h"

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("Loader_ui", text);
}

QString atLine(int line, const QString& text)
{
    // The number is the source line of the caller, so the text changes when code above that call
    // moves.
    return QStringLiteral("line %1: ").arg(line) + text;
}

// The types a "set" converts the source value to, those of the
// destination's current value.
bool convertible(int type)
{
    // For a type not listed here, such as a font or an enum, and for a property that has no value
    // yet, set() leaves the value unconverted and setProperty() decides whether it fits.
    switch (type) {
    case QMetaType::Bool: case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Double: case QMetaType::QChar: case QMetaType::QVariantMap:
    case QMetaType::QVariantList: case QMetaType::QString: case QMetaType::QStringList:
    case QMetaType::QByteArray: case QMetaType::QDate: case QMetaType::QTime: case QMetaType::QDateTime:
    case QMetaType::QUrl: case QMetaType::QRect: case QMetaType::QRectF: case QMetaType::QSize:
    case QMetaType::QSizeF: case QMetaType::QPoint: case QMetaType::QPointF:
        return true;
    default:
        return false;
    }
}

} // namespace

QObjectList VornUiRequests::findObjects(QObject* parent, const QString& name) const
{
    if (!parent)
        return {};
    QObjectList found = parent->findChildren<QObject*>(name);
    // findChildren() does not return the parent itself, hence this second look. It is limited to
    // the form root: another parent bearing the name is not found, and a child of the same name
    // takes precedence over the root.
    if (found.isEmpty() && parent == m_state.formRoot && parent->objectName() == name)
        found.append(parent);
    return found;
}

QList<QWidget*> VornUiRequests::findWidgets(QObject* parent, const QString& name) const
{
    if (!parent)
        return {};
    QList<QWidget*> found = parent->findChildren<QWidget*>(name);
    // The root is taken from the shared state because parent is only a QObject here, while the
    // list needs a QWidget.
    if (found.isEmpty() && parent == m_state.formRoot && parent->objectName() == name)
        found.append(m_state.formRoot.data());
    return found;
}

bool VornUiRequests::request(const QString& name, const QVariantMap& value) const
{
    if (name == QLatin1String("get"))
        return get(value);
    if (name == QLatin1String("set"))
        return set(value);
    if (name == QLatin1String("con"))
        return con(value);
    // Whatever is not one of the three names above is handled as a greeting, so the caller must
    // pass only names that belong here.
    return greeting(value);
}

bool VornUiRequests::resolve(const QVariantMap& request, const QString& key, Endpoint* endpoint) const
{
    QVariantMap map = request;
    // An empty key means that the request is itself the endpoint, as with the elements of gets();
    // otherwise the endpoint is the map stored under the key.
    if (!key.isEmpty()) {
        const QVariant value = request.value(key);
        if (value.userType() != QMetaType::QVariantMap) {
            m_state.send(tr("не найден параметр %1").arg(key));
            return false;
        }
        map = value.toMap();
    }
    // The stored type must be a string; a number is not converted and counts as missing. The first
    // missing part ends the check, so a "src" without a property is reported as "src.prop".
    for (const char* part : {"name", "prop"}) {
        if (map.value(QLatin1String(part)).userType() != QMetaType::QString) {
            m_state.send(tr("не найден параметр %1.%2").arg(key, QLatin1String(part)));
            return false;
        }
    }
    const QString name = map.value(QStringLiteral("name")).toString();
    const QObjectList found = findObjects(m_state.formRoot, name);
    if (found.isEmpty()) {
        m_state.send(atLine(__LINE__, tr("не найден виджет %1").arg(name)));
        return false;
    }
    // Several matches are refused instead of taking the first, since a request must not act on an
    // arbitrary one of them.
    if (found.size() > 1) {
        m_state.send(tr("найдено несколько виджетов %1").arg(name));
        return false;
    }
    endpoint->object = found.first();
    endpoint->property = map.value(QStringLiteral("prop")).toString();
    return true;
}

bool VornUiRequests::declared(const Endpoint& endpoint) const
{
    // Finds properties declared in the class or its bases, not dynamic ones. set() does not ask
    // this, so a dynamic property can serve as its source.
    if (endpoint.object->metaObject()->indexOfProperty(endpoint.property.toLatin1().constData()) >= 0)
        return true;
    m_state.send(tr("свойство %1.%2 не найдено)").arg(endpoint.object->objectName(), endpoint.property));
    return false;
}

bool VornUiRequests::get(const QVariantMap& value) const
{
    Endpoint source;
    // The order matters: without a link there is nobody to answer, and declared() dereferences the
    // object that resolve() has filled in.
    if (!m_state.linked() || !resolve(value, QStringLiteral("src"), &source) || !declared(source))
        return false;
    m_state.send(QVariantMap {{QStringLiteral("objectName"), source.object->objectName()},
                              {QStringLiteral("get_prop"), source.property},
                              {QStringLiteral("prop"), source.object->property(source.property.toLatin1().constData())}});
    return true;
}

bool VornUiRequests::set(const QVariantMap& value) const
{
    Endpoint source;
    Endpoint destination;
    // Both ends are resolved before anything is changed, so a missing destination leaves the form
    // as it was.
    if (!resolve(value, QStringLiteral("src"), &source) || !resolve(value, QStringLiteral("dst"), &destination))
        return false;
    QVariant carried = source.object->property(source.property.toLatin1().constData());
    const QByteArray destinationName = destination.property.toLatin1();
    // The destination's current value decides the type: an integer 42 copied to a "text" property
    // that holds a string is converted to "42" first.
    const int type = destination.object->property(destinationName.constData()).userType();
    if (convertible(type))
        carried.convert(type);
    if (destination.object->setProperty(destinationName.constData(), carried))
        return true;
    m_state.send(tr("свойство %1.%2 не установлено в %3.%4)")
                     .arg(source.object->objectName(), source.property, destination.object->objectName(),
                          destination.property));
    return false;
}

bool VornUiRequests::con(const QVariantMap& value) const
{
    Endpoint source;
    Endpoint destination;
    if (!resolve(value, QStringLiteral("src"), &source) || !resolve(value, QStringLiteral("dst"), &destination))
        return false;
    // Here "prop" holds a signature. The index lookups compare exact text, so "clicked( bool )"
    // has to become "clicked(bool)" first.
    const QByteArray signal = QMetaObject::normalizedSignature(source.property.toLatin1().constData());
    const QByteArray slot = QMetaObject::normalizedSignature(destination.property.toLatin1().constData());
    const int signalIndex = source.object->metaObject()->indexOfSignal(signal.constData());
    if (signalIndex < 0) {
        m_state.send(tr("не найден сигнал %1.%2").arg(source.object->objectName(), QString::fromLatin1(signal)));
        return false;
    }
    // indexOfMethod() also finds signals and invokable methods, so a signal can be connected to
    // another signal.
    const int slotIndex = destination.object->metaObject()->indexOfMethod(slot.constData());
    if (slotIndex < 0) {
        m_state.send(tr("не найден слот %1.%2").arg(destination.object->objectName(), QString::fromLatin1(slot)));
        return false;
    }
    // Queued, so the slot runs later from the event loop and not inside the emitting call.
    // Connections are not made unique: repeating the same request makes the slot run twice per
    // signal.
    if (QObject::connect(source.object, source.object->metaObject()->method(signalIndex), destination.object,
                         destination.object->metaObject()->method(slotIndex), Qt::QueuedConnection))
        return true;
    m_state.send(tr("сигнал %1.%2 не соединен с %3.%4)")
                     .arg(source.object->objectName(), QString::fromLatin1(signal), destination.object->objectName(),
                          QString::fromLatin1(slot)));
    return false;
}

bool VornUiRequests::greeting(const QVariantMap& value) const
{
    // A missing key gives an empty string, and setFolder() decides whether to accept it.
    return m_geometry.setFolder(value.value(QStringLiteral("brand")).toString(),
                                value.value(QStringLiteral("postName")).toString());
}

void VornUiRequests::gets(const QVariantList& value) const
{
    // Expects a list of endpoints followed by a string that comes back as "index"; any other shape
    // is dropped without a reply.
    if (!m_state.linked() || value.size() < 2 || value.at(0).userType() != QMetaType::QVariantList
        || value.at(1).userType() != QMetaType::QString)
        return;
    QVariantMap reply {{QStringLiteral("index"), value.at(1).toString()}};
    for (const QVariant& element : value.at(0).toList()) {
        if (element.userType() != QMetaType::QVariantMap)
            continue;
        Endpoint endpoint;
        // A bad element costs only its own entry: its refusal text is sent and the loop goes on.
        if (!resolve(element.toMap(), QString(), &endpoint) || !declared(endpoint))
            continue;
        const QString name = endpoint.object->objectName();
        // toMap() returns a copy, so the map is read, extended and stored again. Asking for "text"
        // and "enabled" of one object thus gives a single entry with both properties.
        QVariantMap properties = reply.value(name).toMap();
        properties.insert(endpoint.property, endpoint.object->property(endpoint.property.toLatin1().constData()));
        reply.insert(name, properties);
    }
    // Sent even when no element could be read; the reply then holds just the index.
    m_state.send(reply);
}
