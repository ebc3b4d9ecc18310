/*
 * Copies a script value by way of a flat list of nodes. Reader walks the source and appends nodes
 * for what it meets, the root at index 0, and members name their values by index rather than by
 * pointer, so the list can grow and move without breaking a link. Builder makes one value per node
 * at the same index and then ties them together. take() and give() each run one half, and
 * changeEngine() runs both in turn. A part that cannot be carried over becomes an invalid value,
 * which the linking step leaves out.
 */
#include "vornvaluesnapshot.h"

#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QMetaMethod>
#include <QScriptEngine>
#include <QScriptValueIterator>
#include <QSet>

#include <cmath>
#include <limits>

#include "qfileinfojs.h"
#include "qfileinfowrapper.h"
#include "vornbytearrayclass.h"
#include "vorndirclass.h"
#include "vornlog.h"

namespace {

// Up to this length an array is read element by element through its
// prototype chain; a longer one (a script may set `length` to 2^32 - 1)
// only by the indices it holds itself, so the copy never loops for long.
constexpr quint32 kDenseArrayLimit = 1u << 20;

// Both halves report under the name changeEngine, so such a message may also come from take() or
// give() called alone.
void logCopyFailure(const QString& text)
{
    VLOG_FROM(nullptr, __FILE__, "changeEngine", text, LogFailure);
}

// The names a QObject wrapper answers from the object itself.
QSet<QString> metaMemberNames(const QMetaObject* meta)
{
    // Counting from index 0 takes in inherited members, so QObject's own objectName and
    // deleteLater are in the set beside the names of the class itself.
    QSet<QString> names;
    for (int i = 0; i < meta->propertyCount(); ++i)
        names.insert(QString::fromLatin1(meta->property(i).name()));
    for (int i = 0; i < meta->methodCount(); ++i)
        names.insert(QString::fromLatin1(meta->method(i).name()));
    return names;
}

} // namespace

// nodeFor() turns a value into an index and queues an object whose members must be read; fill()
// reads the members of one queued object. nodeFor() never calls fill(), so nesting lengthens
// m_pending and not the call stack.
class VornValueSnapshot::Reader
{
public:
    explicit Reader(QVector<Node>& nodes)
        : m_nodes(nodes)
    {
    }

    void read(const QScriptValue& root)
    {
        // The root must be added first, because Builder returns entry 0. The order in which the
        // rest is taken from the list does not matter, since links are indices.
        nodeFor(root);
        while (!m_pending.isEmpty()) {
            const QPair<QScriptValue, int> next = m_pending.takeLast();
            fill(next.first, next.second);
        }
    }

private:
    int add(Kind kind, const QVariant& value = QVariant())
    {
        Node node;
        node.kind = kind;
        node.value = value;
        m_nodes.append(node);
        return m_nodes.size() - 1;
    }

    // An object node is known by its source's id before its members are read.
    int addObject(Kind kind, const QScriptValue& value, const QVariant& held = QVariant(), bool withMembers = true)
    {
        const int node = add(kind, held);
        m_seen.insert(value.objectId(), node);
        if (withMembers)
            m_pending.append(qMakePair(value, node));
        return node;
    }

    int hostNode(const QScriptValue& value)
    {
        // Host objects keep their C++ value as a variant in data(), so that value goes into the
        // node whole and no members are queued. The result -1 means an ordinary object, and
        // nodeFor() goes on with its other tests.
        const QScriptValue data = value.data();
        if (!data.isVariant())
            return -1;
        const QVariant held = data.toVariant();
        const int type = held.userType();
        if (type == QMetaType::QByteArray)
            return addObject(Kind::Bytes, value, held, false);
        if (type == qMetaTypeId<QDir>())
            return addObject(Kind::Dir, value, held, false);
        if (type == qMetaTypeId<QFileInfoJs>())
            return addObject(Kind::FileInfo, value, held, false);
        return -1;
    }

    int nodeFor(const QScriptValue& value)
    {
        if (!value.engine())
            return add(Kind::Invalid);
        if (value.isObject()) {
            // With a.self = a, node 0 is already known when self is read, so the member points
            // back to 0 and the walk ends. In [o, o] both elements get the same index, so the copy
            // shares one object too.
            const auto seen = m_seen.constFind(value.objectId());
            if (seen != m_seen.constEnd())
                return seen.value();
            const int host = hostNode(value);
            if (host >= 0)
                return host;
        }
        // Arrays, dates and QObject wrappers are objects as well, so their tests must stand ahead
        // of the plain isObject() branch, which would otherwise take them.
        if (value.isArray())
            return addObject(Kind::Array, value);
        if (value.isNumber())
            return add(Kind::Number, value.toNumber());
        if (value.isString())
            return add(Kind::String, value.toString());
        if (value.isBool())
            return add(Kind::Bool, value.toBool());
        if (value.isDate()) {
            const QDateTime time = value.toDateTime();
            // A date travels as milliseconds since the epoch, and an invalid one as NaN, from
            // which newDate() makes an invalid date again.
            const double ms = time.isValid() ? double(time.toMSecsSinceEpoch()) : std::numeric_limits<double>::quiet_NaN();
            return add(Kind::Date, ms);
        }
        if (value.isUndefined())
            return add(Kind::Undefined);
        if (value.isNull())
            return add(Kind::Null);
        if (value.isQObject()) {
            // addObject() only queues the wrapper, so the pointer is in place before fill() reads
            // it from the node.
            const int node = addObject(Kind::Wrapper, value);
            m_nodes[node].object = value.toQObject();
            return node;
        }
        if (value.isObject())
            return addObject(Kind::Object, value);
        QString text;
        QDebug(&text).nospace() << value.toVariant();
        logCopyFailure(QStringLiteral("Var: no found QScriptClass: QScriptValue(%1)").arg(text));
        return value.isObject() ? addObject(Kind::Invalid, value, QVariant(), false) : add(Kind::Invalid);
    }

    void fill(const QScriptValue& value, int node)
    {
        switch (m_nodes.at(node).kind) {
        case Kind::Array:
            fillArray(value, node);
            break;
        case Kind::Wrapper:
            fillMembers(value, node, m_nodes.at(node).object);
            break;
        default:
            fillMembers(value, node, nullptr);
            // Internal data set with setData() is carried over for plain objects only; arrays and
            // wrappers leave the switch before this.
            if (value.data().isValid()) {
                // The index goes through a local because nodeFor() may append and so move the
                // nodes; m_nodes[node] is looked up only afterwards.
                const int data = nodeFor(value.data());
                m_nodes[node].data = data;
            }
            break;
        }
    }

    void fillArray(const QScriptValue& value, int node)
    {
        const quint32 length = value.property(QStringLiteral("length")).toUInt32();
        // The length is kept apart from the members, so holes at the end survive: newArray() gets
        // it even if no element was copied.
        m_nodes[node].length = length;
        if (length <= kDenseArrayLimit) {
            // A hole reads as an invalid value and gets an Invalid node, which link() skips.
            // [1,,3] therefore arrives with length 3 and still without an element 1.
            for (quint32 i = 0; i < length; ++i)
                addMember(node, QString(), i, value.property(i));
            return;
        }
        QScriptValueIterator it(value);
        while (it.hasNext()) {
            it.next();
            bool isIndex = false;
            // toUInt() also accepts a name such as "01" and gives 1, so the number is written back
            // and compared; only the exact form "1" counts as an element.
            const quint32 index = it.name().toUInt(&isIndex);
            if (isIndex && index < length && QString::number(index) == it.name())
                addMember(node, QString(), index, it.value());
        }
    }

    // A wrapper's own object answers its meta-object members; only what
    // scripts added to the wrapper is copied.
    void fillMembers(const QScriptValue& value, int node, const QObject* object)
    {
        // The pointer leads into m_metaNames and stays good through the loop, because addMember()
        // never comes back here to insert another class.
        const QSet<QString>* skipped = object ? &memberNamesOf(object->metaObject()) : nullptr;
        // Once the QObject is gone its class is unknown, and script additions can no longer be
        // told from the object's own names, so nothing is copied.
        if (m_nodes.at(node).kind == Kind::Wrapper && !object)
            return;
        QScriptValueIterator it(value);
        while (it.hasNext()) {
            it.next();
            if (skipped && skipped->contains(it.name()))
                continue;
            addMember(node, it.name(), 0, it.value());
        }
    }

    void addMember(int node, const QString& name, quint32 index, const QScriptValue& value)
    {
        Member member;
        member.name = name;
        member.index = index;
        // nodeFor() runs before the owner is looked up, for it may append nodes and move the list.
        member.node = nodeFor(value);
        m_nodes[node].members.append(member);
    }

    const QSet<QString>& memberNamesOf(const QMetaObject* meta)
    {
        // The names are gathered once per class and read, so many wrappers of one class share a
        // single set.
        auto known = m_metaNames.find(meta);
        if (known == m_metaNames.end())
            known = m_metaNames.insert(meta, metaMemberNames(meta));
        return known.value();
    }

    QVector<Node>& m_nodes;
    QHash<qint64, int> m_seen;
    // Objects that have a node but whose members are still unread.
    QVector<QPair<QScriptValue, int>> m_pending;
    QHash<const QMetaObject*, QSet<QString>> m_metaNames;
};

// Serves a single build. It only refers to the node list, which must outlive it, and m_built runs
// parallel to that list, so a node's index also finds its value.
class VornValueSnapshot::Builder
{
public:
    Builder(const QVector<Node>& nodes, QScriptEngine* target)
        : m_nodes(nodes)
        , m_target(target)
    {
    }

    // Every node first, then the links between them, so that cycles close.
    QScriptValue build()
    {
        m_built.reserve(m_nodes.size());
        for (const Node& node : m_nodes)
            m_built.append(create(node));
        for (int i = 0; i < m_nodes.size(); ++i)
            link(i);
        return m_built.value(0);
    }

private:
    QScriptValue create(const Node& node)
    {
        switch (node.kind) {
        case Kind::Undefined:
            return m_target->undefinedValue();
        case Kind::Null:
            return m_target->nullValue();
        case Kind::Bool:
            return m_target->toScriptValue(node.value.toBool());
        case Kind::Number:
            return m_target->toScriptValue(qsreal(node.value.toDouble()));
        case Kind::String:
            return m_target->toScriptValue(node.value.toString());
        case Kind::Date:
            return m_target->newDate(qsreal(node.value.toDouble()));
        case Kind::Array:
            return m_target->newArray(node.length);
        case Kind::Object:
            return m_target->newObject();
        case Kind::Wrapper:
            // The QPointer is null if the QObject was deleted after the reading, and the wrapper
            // is then dropped. QtOwnership keeps the target engine from deleting an object it
            // merely shares.
            return node.object ? m_target->newQObject(node.object.data(), QScriptEngine::QtOwnership,
                                                      QScriptEngine::ExcludeChildObjects
                                                          | QScriptEngine::ExcludeDeleteLater)
                               : QScriptValue();
        case Kind::Bytes:
            return byteArrayClass() ? byteArrayClass()->newInstance(node.value.toByteArray()) : QScriptValue();
        case Kind::Dir:
            return dirClass() ? dirClass()->newInstance(node.value.value<QDir>()) : QScriptValue();
        case Kind::FileInfo:
            return QFileInfoWrapper::toScriptValueNew(m_target, node.value.value<QFileInfoJs>());
        case Kind::Invalid:
            break;
        }
        return QScriptValue();
    }

    void link(int index)
    {
        QScriptValue self = m_built.at(index);
        const Node& node = m_nodes.at(index);
        if (!self.isObject())
            return;
        for (const Member& member : node.members) {
            const QScriptValue value = m_built.at(member.node);
            // The property stays absent instead of becoming undefined, so a lost part cannot be
            // mistaken for a value the script had set.
            if (!value.isValid())
                continue;
            if (node.kind == Kind::Array)
                self.setProperty(member.index, value);
            else
                self.setProperty(member.name, value);
        }
        if (node.data >= 0)
            self.setData(m_built.at(node.data));
    }

    // The class held by the engine's constructor, or a new one (which also
    // installs the constructor) when the engine has none yet.
    template <class Class>
    Class* hostClass(const QString& global, bool* looked, Class** found)
    {
        // The flag is set before the search, so a failed one is logged once per build. Later
        // objects of that class get null here, and create() makes them invalid.
        if (*looked)
            return *found;
        *looked = true;
        const QScriptValue constructor = m_target->globalObject().property(global);
        // Without a constructor function a new class is made; with one, the class must sit in the
        // constructor's data, and a foreign function of that name ends in null.
        if (!constructor.isFunction())
            *found = new Class(m_target);
        else if (!(*found = qobject_cast<Class*>(constructor.data().toQObject())))
            logCopyFailure(QStringLiteral("%1: no found QScriptClass").arg(global));
        return *found;
    }

    // The class the engine registered; only an engine without one is looked
    // at by name.
    VornByteArrayClass* byteArrayClass()
    {
        if (!m_byteArrayLooked) {
            m_byteArrayClass = VornByteArrayClass::of(m_target);
            // Only a hit sets the flag. Otherwise hostClass() still searches by name and sets the
            // flag itself.
            m_byteArrayLooked = m_byteArrayClass != nullptr;
        }
        return hostClass(QStringLiteral("ByteArray"), &m_byteArrayLooked, &m_byteArrayClass);
    }

    VornDirClass* dirClass() { return hostClass(QStringLiteral("QDir"), &m_dirLooked, &m_dirClass); }

    const QVector<Node>& m_nodes;
    QScriptEngine* m_target;
    QVector<QScriptValue> m_built;
    bool m_byteArrayLooked = false;
    VornByteArrayClass* m_byteArrayClass = nullptr;
    bool m_dirLooked = false;
    VornDirClass* m_dirClass = nullptr;
};

VornValueSnapshot VornValueSnapshot::take(const QScriptValue& value)
{
    VornValueSnapshot snapshot;
    Reader(snapshot.m_nodes).read(value);
    return snapshot;
}

QScriptValue VornValueSnapshot::give(QScriptEngine* target) const
{
    // A default-made snapshot has no nodes and gives an invalid value. Calling again on a filled
    // one builds a fresh copy, though wrappers still show the same QObject.
    if (!target || m_nodes.isEmpty())
        return QScriptValue();
    return Builder(m_nodes, target).build();
}

QScriptValue VornValueSnapshot::changeEngine(QScriptEngine* target, const QScriptValue& value)
{
    // A value made without an engine, such as QScriptValue(5), ends here as invalid and is not
    // converted.
    if (!target || !value.engine())
        return QScriptValue();
    return take(value).give(target);
}
