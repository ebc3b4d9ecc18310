/*
 * Gives script constructors their common steps. vornAdoptScriptObject chooses a name, registers
 * the object with the post and the server, wraps and guards it, then hands it its own wrapper.
 * Post and server are found through the engine's globals and called by name through Qt's
 * meta-object system, so their types are not needed here. Thread checks decide whether the post
 * may serve as a parent or be asked for a name.
 */
#include "vornscriptobjects.h"

#include <QMetaMethod>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QThread>

#include "vornnestingguard.h"

// Tests the name of the object's own class, not those of its bases: "VornPostBox" passes for
// "VornPost", "BoxPost" does not. Null gives false.
bool vornClassIs(const QObject* obj, const char* prefix)
{
    return obj && QByteArray(obj->metaObject()->className()).startsWith(prefix);
}

namespace {

void linkPortSignals(QObject* obj, QObject* server, const char* addSig, const char* remSig,
                     const char* addSlot, const char* remSlot)
{
    // The connections are unique, so inserting the same object twice does not report a port twice.
    QObject::connect(obj, addSig, server, addSlot, Qt::UniqueConnection);
    QObject::connect(obj, remSig, server, remSlot, Qt::UniqueConnection);
}

} // namespace

// Qt requires a parent and its child to live in the same thread.
QObject* vornParentInThread(QObject* preferred, QObject* fallback)
{
    return preferred && preferred->thread() == QThread::currentThread() ? preferred : fallback;
}

// With a prefix length of 4, "VornUdp_Port" becomes "Udp_Port", then "UdpPort" and at last
// "udpport".
QString vornDefaultObjectName(const char* className, int prefixLength)
{
    QString name = QString::fromLatin1(className).mid(prefixLength);
    name.remove(QLatin1Char('_'));
    return name.toLower();
}

void vornRegisterConstructor(QScriptEngine* engine, const QString& globalName,
                             QScriptEngine::FunctionSignature ctor)
{
    QScriptValue func = engine->newFunction(ctor, 0);
    func.setProperty(QStringLiteral("name"), globalName, FuncWrapper::s_hiddenConst);
    func.setProperty(QStringLiteral("length"), 1, FuncWrapper::s_hiddenConst);
    engine->globalObject().setProperty(globalName, func, FuncWrapper::s_hiddenConst);
}

void insertObjectToPost(QScriptEngine* engine, QObject* obj)
{
    if (!engine || !obj)
        return;
    const QScriptValue global = engine->globalObject();
    // The global `post` may itself be a child of the real post, so the search climbs the parents
    // and stops at the first match.
    for (QObject* o = global.property(QStringLiteral("post")).toQObject(); o; o = o->parent()) {
        if (vornClassIs(o, "VornPost")) {
            // Direct: the post ignores objects made in other threads' engines;
            // a queued call would hand it a pointer that engine may delete.
            QMetaObject::invokeMethod(o, "insertObject", Qt::DirectConnection,
                                      Q_ARG(QString, obj->objectName()), Q_ARG(QObject*, obj));
            break;
        }
    }
    QObject* server = global.property(QStringLiteral("server")).toQObject();
    if (!vornClassIs(server, "VornServer"))
        return;
    const QMetaObject* meta = obj->metaObject();
    // One pair of signals is linked at most; a class with both aTcp and aUdp is linked for TCP
    // only.
    if (meta->indexOfSignal("aTcp(quint16)") >= 0)
        linkPortSignals(obj, server, SIGNAL(aTcp(quint16)), SIGNAL(rTcp(quint16)), SLOT(aTcp(quint16)), SLOT(rTcp(quint16)));
    else if (meta->indexOfSignal("aUdp(quint16)") >= 0)
        linkPortSignals(obj, server, SIGNAL(aUdp(quint16)), SIGNAL(rUdp(quint16)), SLOT(aUdp(quint16)), SLOT(rUdp(quint16)));
}

namespace {

QString firstStringArgument(QScriptContext* context)
{
    const QScriptValue first = context->argument(0);
    return context->argumentCount() > 0 && first.isString() ? first.toString() : QString();
}

// Later strings replace earlier ones: ('a', 5, 'my-port 1') gives "my_port_1". An empty last
// string therefore gives an empty name, and the caller falls back to a free one. Unicode letters
// count as word characters and stay.
QString lastStringArgumentCleaned(QScriptContext* context)
{
    static const QRegularExpression nonWord(QStringLiteral("\\W+"), QRegularExpression::UseUnicodePropertiesOption);
    QString name;
    for (int i = 0; i < context->argumentCount(); ++i) {
        if (context->argument(i).isString())
            name = context->argument(i).toString().replace(nonWord, QStringLiteral("_"));
    }
    return name;
}

// The post knows the names in use only in its own thread; an engine of
// another thread draws the same form of name without asking it.
QString postFreeName(QScriptEngine* engine, const QString& prefix)
{
    QObject* post = engine->globalObject().property(QStringLiteral("post")).toQObject();
    QString name;
    if (!vornClassIs(post, "VornPost"))
        return name;
    // The bound is exclusive, so the number fits six hex digits: 0x2F3A with prefix "tcp" gives
    // "tcp_002F3A". Only the digits are put in upper case, not the prefix.
    if (post->thread() != QThread::currentThread())
        return prefix + QLatin1Char('_')
            + QStringLiteral("%1").arg(QRandomGenerator::global()->bounded(0x1000000), 6, 16, QLatin1Char('0')).toUpper();
    QMetaObject::invokeMethod(post, "genName", Qt::DirectConnection, Q_RETURN_ARG(QString, name), Q_ARG(QString, prefix));
    return name;
}

} // namespace

QScriptValue vornAdoptScriptObject(QScriptContext* context, QScriptEngine* engine, QObject* object,
                                   VornObjectNaming naming, const QString& fallback,
                                   QScriptEngine::QObjectWrapOptions options)
{
    QString name = naming == VornObjectNaming::FirstString ? firstStringArgument(context)
                                                           : lastStringArgumentCleaned(context);
    if (name.isEmpty())
        name = naming == VornObjectNaming::FirstString ? fallback : postFreeName(engine, fallback);
    // The name must be set before the insertion, which passes objectName() to the post.
    object->setObjectName(name);
    insertObjectToPost(engine, object);
    // With Qt ownership the script's garbage collector leaves the object alone; its parent or
    // other C++ code must delete it.
    QScriptValue wrapper = engine->newQObject(object, QScriptEngine::QtOwnership, options);
    // Guarding comes before the hand-over, so the object receives a wrapper whose methods are
    // already checked.
    VornNestingGuard::guardMethods(engine, wrapper);
    invokeMethodSetScriptValueThis(object, wrapper);
    return wrapper;
}

void invokeMethodSetScriptValueThis(QObject* obj, const QScriptValue& value)
{
    if (!obj)
        return;
    const QMetaObject* meta = obj->metaObject();
    // Starting at methodOffset skips inherited methods, so a slot declared only in a base class is
    // not called.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        if (meta->method(i).name() == "setScriptValueThis") {
            QMetaObject::invokeMethod(obj, "setScriptValueThis", Qt::AutoConnection, Q_ARG(QScriptValue, value));
            return;
        }
    }
}
