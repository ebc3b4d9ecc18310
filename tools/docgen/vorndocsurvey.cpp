/*
 * Builds the list of pages by comparing a live script engine with a plain one. m_known starts with
 * the plain engine's globals and grows with each name described, so a pass over the globals takes
 * up only those that are new and credits them to the host, plug-in or install name then in hand.
 * That makes the order matter: surveyHost has to come before surveyNamed and surveyPlugin, or the
 * host's globals would be credited to them. Wrapped QObjects are read through their meta-object
 * chain, script objects through their own properties, and constructors through a sample instance
 * and its prototypes. Failures are collected in m_errors and the survey can go on.
 */
#include "vorndocsurvey.h"

#include <QMetaMethod>
#include <QMetaObject>
#include <QMetaProperty>
#include <QScriptEngine>
#include <QScriptValueIterator>

#include <algorithm>

namespace {

// Names every object has of the language itself.
bool isLanguageMember(const QString& name)
{
    static const QSet<QString> names{QStringLiteral("prototype"), QStringLiteral("constructor"),
                                     // the host's name of every object, for its printed form
                                     QStringLiteral("mapName")};
    return names.contains(name);
}

// The same of every function; on other objects these names are members.
bool isFunctionMember(const QString& name)
{
    static const QSet<QString> names{QStringLiteral("length"), QStringLiteral("name"), QStringLiteral("arguments"),
                                     QStringLiteral("caller")};
    return names.contains(name);
}

// The engine's own bookkeeping on script classes ("__native__").
bool isInternal(const QString& name)
{
    // The length test demands something between the two pairs of underscores: "____" and "___",
    // where the pairs overlap, stay ordinary names.
    return name.size() > 4 && name.startsWith(QLatin1String("__")) && name.endsWith(QLatin1String("__"));
}

// The name alone decides, whatever the kind, and what `into` already holds wins. addPrototypes
// merges from the nearest prototype outwards, so a member that hides one of the same name further
// up is the one kept, as a script would find it.
void mergeMembers(VornDocLevel& into, const VornDocLevel& from)
{
    for (const VornDocMember& member : from.members) {
        bool known = false;
        for (const VornDocMember& have : qAsConst(into.members))
            known = known || have.name == member.name;
        if (!known)
            into.members << member;
    }
}

// Array-like objects list their elements as "0", "1" and so on; those are contents, not members.
bool isIndex(const QString& name)
{
    bool number = false;
    name.toUInt(&number);
    return number;
}

// A parameter declared without a name has an empty one here, and then only its type is written:
// `move(int x, int)` when the second has none.
QString methodForm(const QMetaMethod& method)
{
    QStringList arguments;
    const QList<QByteArray> types = method.parameterTypes();
    const QList<QByteArray> names = method.parameterNames();
    for (int i = 0; i < types.size(); ++i) {
        QString argument = QString::fromLatin1(types.at(i));
        if (!names.value(i).isEmpty())
            argument += QLatin1Char(' ') + QString::fromLatin1(names.at(i));
        arguments << argument;
    }
    return QStringLiteral("%1(%2)").arg(QString::fromLatin1(method.name()), arguments.join(QStringLiteral(", ")));
}

// The pointer goes into the list itself and holds only until the list next grows; null means there
// is no such member. The kind is part of the key, so a method and a property of one name stay two
// members.
VornDocMember* findMember(QList<VornDocMember>& members, VornDocMember::Kind kind, const QString& name)
{
    for (VornDocMember& member : members) {
        if (member.kind == kind && member.name == name)
            return &member;
    }
    return nullptr;
}

void addMethods(VornDocLevel& level, const QMetaObject* metaObject)
{
    // Starting at the offset leaves out inherited methods, which metaLevels reads at the level of
    // the class that declares them.
    for (int i = metaObject->methodOffset(); i < metaObject->methodCount(); ++i) {
        const QMetaMethod method = metaObject->method(i);
        // Scripts see signals, slots and invokables that are not private.
        if (method.access() == QMetaMethod::Private || method.methodType() == QMetaMethod::Constructor)
            continue;
        const QString name = QString::fromLatin1(method.name());
        if (name.startsWith(QLatin1String("_q_")))
            continue;
        const auto kind = method.methodType() == QMetaMethod::Signal ? VornDocMember::Signal : VornDocMember::Method;
        // Overloads share one member and add a form each. moc lists a method with default
        // arguments once per shorter argument list too, so `open(int a, int b = 0)` gives the
        // forms `open(int a, int b)` and `open(int a)`. The result type in `detail` is that of the
        // first overload met.
        VornDocMember* member = findMember(level.members, kind, name);
        if (!member) {
            level.members << VornDocMember{kind, name, {}, QString::fromLatin1(method.typeName())};
            member = &level.members.last();
        }
        const QString form = methodForm(method);
        if (!member->forms.contains(form))
            member->forms << form;
        // Method indexes, the notify index included, count from the root of the class chain, so
        // the latter compares directly with `i`. Several properties may share one signal, and each
        // is noted once.
        for (int p = 0; kind == VornDocMember::Signal && p < metaObject->propertyCount(); ++p) {
            const QMetaProperty property = metaObject->property(p);
            if (property.hasNotifySignal() && property.notifySignalIndex() == i
                && !member->notifies.contains(QLatin1String(property.name())))
                member->notifies << QString::fromLatin1(property.name());
        }
    }
}

void addProperties(VornDocLevel& level, const QMetaObject* metaObject)
{
    for (int i = metaObject->propertyOffset(); i < metaObject->propertyCount(); ++i) {
        const QMetaProperty property = metaObject->property(i);
        if (!property.isScriptable())
            continue;
        level.members << VornDocMember{VornDocMember::Property, QString::fromLatin1(property.name()),
                                       {QString::fromLatin1(property.typeName())},
                                       property.isWritable() ? QStringLiteral("read-write") : QStringLiteral("read-only")};
    }
}

void addEnums(VornDocLevel& level, const QMetaObject* metaObject)
{
    for (int i = metaObject->enumeratorOffset(); i < metaObject->enumeratorCount(); ++i) {
        const QMetaEnum enumerator = metaObject->enumerator(i);
        VornDocMember member{VornDocMember::Enum, QString::fromLatin1(enumerator.name()), {}, QString()};
        // Keys keep the order of their declaration: sortMembers orders members, not their forms.
        for (int k = 0; k < enumerator.keyCount(); ++k)
            member.forms << QStringLiteral("%1 = %2").arg(QLatin1String(enumerator.key(k))).arg(enumerator.value(k));
        level.members << member;
    }
}

VornDocMember scriptMember(const QString& name, const QScriptValue& value)
{
    // Tested first because a function is an object too and would otherwise end as a value of type
    // "object". A function's parameters are not looked up, so its forms stay empty.
    if (value.isFunction())
        return VornDocMember{VornDocMember::Function, name, {}, QString()};
    QString type = value.isNumber() ? QStringLiteral("number")
                   : value.isString() ? QStringLiteral("string")
                   : value.isBool() ? QStringLiteral("boolean")
                   : value.isQObject() ? QString::fromLatin1(value.toQObject()->metaObject()->className())
                   : QStringLiteral("object");
    return VornDocMember{VornDocMember::Value, name, {type}, QString()};
}

void sortMembers(QList<VornDocMember>& members)
{
    // Kinds follow their enum, so properties come first and values last. Within a kind, QString's
    // comparison puts capitals before small letters.
    std::stable_sort(members.begin(), members.end(), [](const VornDocMember& a, const VornDocMember& b) {
        return a.kind != b.kind ? a.kind < b.kind : a.name < b.name;
    });
}

}  // namespace

VornDocSurvey::VornDocSurvey(QScriptEngine* engine)
    : m_engine(engine)
{
    // Without these names in the set, surveyGlobals would give the language's own `Array` or
    // `Math` a page as if the host had added them.
    m_known = languageGlobals();
}

QSet<QString> VornDocSurvey::languageGlobals()
{
    QScriptEngine plain;
    const QStringList names = globalNames(&plain);
    return QSet<QString>(names.begin(), names.end());
}

QStringList VornDocSurvey::globalNames(QScriptEngine* engine)
{
    // A post engine's globals sit on an object in front of the engine's own.
    QStringList names;
    for (QScriptValue object = engine->globalObject(); object.isObject(); object = object.prototype()) {
        QScriptValueIterator it(object);
        while (it.hasNext()) {
            it.next();
            if (!names.contains(it.name()))
                names << it.name();
        }
        // The test stands after the reading, so the names on Object.prototype are in the list as
        // well. languageGlobals reads a plain engine through this same method, which puts them
        // into m_known and keeps them from passing for the host's.
        if (object.strictlyEquals(engine->globalObject().property(QStringLiteral("Object")).property(QStringLiteral("prototype"))))
            break;
    }
    names.sort();
    return names;
}

void VornDocSurvey::surveyHost(const QStringList& threadGlobals)
{
    // Has to be set before surveyGlobals runs, which reads it to fill in `inThreads`.
    m_threadGlobals = QSet<QString>(threadGlobals.begin(), threadGlobals.end());
    const QStringList postGlobals = globalNames(m_engine);
    surveyGlobals(postGlobals, QString());
    // The survey reads the post engine; a class of script threads alone
    // would have no page.
    for (const QString& name : threadGlobals) {
        if (!postGlobals.contains(name) && !m_known.contains(name))
            m_errors << QStringLiteral("%1: a global of script threads only, which the reference does not reach").arg(name);
    }
}

bool VornDocSurvey::surveyPlugin(const QString& plugin)
{
    const QScriptValue object = m_engine->evaluate(QStringLiteral("post.loadPlugin('%1')").arg(plugin));
    if (m_engine->hasUncaughtException() || !object.isQObject()) {
        m_errors << QStringLiteral("plug-in %1 gave no object: %2").arg(plugin, m_engine->uncaughtException().toString());
        m_engine->clearExceptions();
        return false;
    }
    VornDocSurface surface;
    surface.kind = VornDocSurface::PluginObject;
    surface.name = plugin;
    surface.plugin = plugin;
    describeObject(surface, object, plugin);
    m_surfaces << surface;
    // The sample of a constructor may install more globals (a `Jv8` engine
    // installs `QJSValue`): they are the plug-in's as well.
    int known = -1;
    // Starting from -1 makes the first pass certain; the loop ends after a pass that adds no name.
    // With 60 known names, a first pass that finds `Jv8` makes 61, a second that finds `QJSValue`
    // makes 62, and a third leaves 62 and is the last. The repeat is needed because the list of
    // names is taken before a pass makes its samples.
    while (known != m_known.size()) {
        known = m_known.size();
        surveyGlobals(globalNames(m_engine), plugin);
    }
    return true;
}

void VornDocSurvey::surveyNamed(const QStringList& names)
{
    for (const QString& name : names) {
        m_engine->evaluate(QStringLiteral("post.install('%1')").arg(name));
        if (m_engine->hasUncaughtException()) {
            m_errors << QStringLiteral("post.install('%1') failed: %2").arg(name, m_engine->uncaughtException().toString());
            m_engine->clearExceptions();
        }
        // Runs after a failed install as well, so globals that did arrive still get their pages.
        // Names an earlier install brought along are in m_known by now and get no second page.
        surveyGlobals(globalNames(m_engine), QString(), name);
    }
    // A class that one name installs with others is named by its own name
    // where that installs it too ("QWebPage" beside "QWebView").
    for (VornDocSurface& surface : m_surfaces) {
        if (names.contains(surface.name))
            surface.installedBy.clear();
    }
}

void VornDocSurvey::surveyClass(const QString& name, const QMetaObject* metaObject)
{
    VornDocSurface surface;
    surface.name = name;
    surface.levels = metaLevels(metaObject);
    // Keeps a later pass over the globals from making a second page for this name.
    m_known << name;
    m_surfaces << surface;
}

// Scripts may hold any object of the global chain, so each is compared. surveyGlobals asks this
// before it describes a value: a global that refers back to the global object would otherwise get
// a page of its own repeating the globals.
bool VornDocSurvey::isGlobalObject(const QScriptValue& value) const
{
    for (QScriptValue object = m_engine->globalObject(); object.isObject(); object = object.prototype()) {
        if (value.strictlyEquals(object))
            return true;
    }
    return false;
}

void VornDocSurvey::surveyGlobals(const QStringList& names, const QString& plugin, const QString& installedBy)
{
    // Functions and plain values share one page per call, "globals" for the host or the plug-in's
    // name with "_globals". It is added after the pages of the objects, and only when it has
    // members.
    VornDocSurface functions;
    functions.name = plugin.isEmpty() ? QStringLiteral("globals") : plugin + QStringLiteral("_globals");
    functions.plugin = plugin;
    functions.levels << VornDocLevel{functions.name, {}};
    for (const QString& name : names) {
        if (m_known.contains(name) || isLanguageMember(name))
            continue;
        m_known << name;
        const QScriptValue value = m_engine->globalObject().property(name);
        // Constructors are named as classes; a global with a small first
        // letter that is no object is a function or a value of the host.
        if (isGlobalObject(value)) {
            functions.levels.first().members << VornDocMember{VornDocMember::Value, name, {QStringLiteral("the global object")}, QString()};
            continue;
        }
        // A function `print` goes to the shared page; a small-lettered object that is no function,
        // or a capitalised constructor, falls through to a page of its own.
        if (!name.at(0).isUpper() && (value.isFunction() || !value.isObject())) {
            functions.levels.first().members << scriptMember(name, value);
            continue;
        }
        VornDocSurface surface = describe(name, value);
        surface.plugin = plugin;
        surface.inThreads = plugin.isEmpty() && m_threadGlobals.contains(name);
        surface.onRequest = !installedBy.isEmpty();
        // When "QPoint" was asked for, the page `QPoint` leaves this empty and has only
        // `onRequest` set, while another global that came with the same install gets "QPoint"
        // here.
        if (installedBy != name)
            surface.installedBy = installedBy;
        m_surfaces << surface;
    }
    sortMembers(functions.levels.first().members);
    if (!functions.levels.first().members.isEmpty())
        m_surfaces << functions;
}

VornDocSurface VornDocSurvey::describe(const QString& name, const QScriptValue& value)
{
    VornDocSurface surface;
    surface.name = name;
    // A wrapped QObject that can also be called goes the object's way: its members are read from
    // its meta-object and no sample is made.
    if (value.isFunction() && !value.isQObject()) {
        surface.kind = VornDocSurface::Constructor;
        describeConstructor(surface, value);
    } else {
        surface.kind = VornDocSurface::GlobalObject;
        describeObject(surface, value, name);
    }
    return surface;
}

// Both branches leave at least one level, which addPrototypes and the final sort rely on when they
// take the first. If no sample could be made, the class's level starts empty and is filled from
// the constructor's `prototype` property.
void VornDocSurvey::describeConstructor(VornDocSurface& surface, const QScriptValue& constructor)
{
    surface.statics.tableId = surface.name;
    addScriptOwnMembers(surface.statics, constructor);
    const QScriptValue instance = sampleInstance(surface.name, surface.sample);
    if (instance.isQObject()) {
        describeObject(surface, instance, surface.name);
    } else {
        // A script class: its members are its own and those of its prototypes.
        VornDocLevel own{surface.name, {}};
        if (instance.isObject())
            addScriptOwnMembers(own, instance);
        surface.levels << own;
    }
    addPrototypes(surface, instance.isObject() ? instance.prototype() : constructor.property(QStringLiteral("prototype")));
    // Needed even after describeObject has sorted, since addPrototypes may have merged more
    // members into the first level.
    sortMembers(surface.levels.first().members);
}

// Walks from the nearest prototype outwards. For a script class `Sub` whose chain is
// Sub.prototype, Base.prototype, Object.prototype, the first is merged into the page's own level,
// the second becomes a level `Base`, and the third ends the walk.
void VornDocSurvey::addPrototypes(VornDocSurface& surface, QScriptValue prototype)
{
    const QScriptValue objectPrototype =
        m_engine->globalObject().property(QStringLiteral("Object")).property(QStringLiteral("prototype"));
    const QString ownId = surface.levels.first().tableId;
    for (; prototype.isObject() && !prototype.strictlyEquals(objectPrototype); prototype = prototype.prototype()) {
        // The engine's prototype of every QObject wrapper (findChild …) is
        // not the class's.
        if (prototype.property(QStringLiteral("findChildren"), QScriptValue::ResolveLocal).isValid())
            break;
        if (prototype.isQObject()) {
            surface.levels << metaLevels(prototype.toQObject()->metaObject());
            continue;
        }
        VornDocLevel level;
        addScriptOwnMembers(level, prototype);
        // A prototype with a constructor of its own is a base class's
        // (TypedArray); the others are the class's own prototype objects.
        const QString owner = prototype.property(QStringLiteral("constructor"), QScriptValue::ResolveLocal)
                                  .property(QStringLiteral("name"))
                                  .toString();
        // For a QObject instance `ownId` is the C++ class name, which may differ from the global's
        // name. The owner is therefore compared with the page's name and then mapped to `ownId`,
        // so that the class's own prototype doesn't become a separate level.
        level.tableId = owner.isEmpty() || owner == surface.name ? ownId : owner;
        if (level.tableId == ownId)
            mergeMembers(surface.levels.first(), level);
        else if (!level.members.isEmpty())
            surface.levels << level;
    }
}

QScriptValue VornDocSurvey::sampleInstance(const QString& name, QString& form)
{
    // Some classes want an argument (a Thread its script file, a DataView
    // its buffer) and some are made by a call (BigInt(1)).
    static const char* const forms[] = {"new %1()", "new %1('docgen.js')", "new %1(new ArrayBuffer(8))", "%1(1)"};
    for (const char* candidate : forms) {
        form = QString::fromLatin1(candidate).arg(name);
        // This really runs the constructor, with its side effects, such as further globals that
        // surveyPlugin then picks up. The forms are tried in order and the first to give an object
        // wins; `form` holds that expression for the page's `sample`.
        const QScriptValue instance = m_engine->evaluate(form);
        // Worked out before clearExceptions, which wipes the outcome it depends on.
        const bool made = !m_engine->hasUncaughtException() && instance.isObject();
        m_engine->clearExceptions();
        if (made)
            return instance;
    }
    // An empty form tells that no sample exists, rather than leaving the last failed try in place.
    form.clear();
    return QScriptValue();
}

void VornDocSurvey::describeObject(VornDocSurface& surface, const QScriptValue& object, const QString& fallbackId)
{
    // A plain script object gets a single level from its own properties; its prototypes are not
    // followed here.
    if (!object.isQObject()) {
        VornDocLevel level{fallbackId, {}};
        addScriptOwnMembers(level, object);
        sortMembers(level.members);
        surface.levels << level;
        return;
    }
    surface.levels << metaLevels(object.toQObject()->metaObject());
    // metaLevels stops below QObject, so an object of that very class yields no level. Callers and
    // the code below take the first level, so one has to be there.
    if (surface.levels.isEmpty())
        surface.levels << VornDocLevel{QString::fromLatin1(object.toQObject()->metaObject()->className()), {}};
    // Script functions a wrapper carries beside its class's members.
    VornDocLevel extra;
    addScriptOwnMembers(extra, object);
    // Compared with the members of each level, base classes included; a method the wrapper lists
    // again would otherwise appear twice, the second time as a Function without forms.
    for (const VornDocMember& member : qAsConst(extra.members)) {
        bool inClass = false;
        for (const VornDocLevel& level : qAsConst(surface.levels)) {
            for (const VornDocMember& known : level.members)
                inClass = inClass || known.name == member.name;
        }
        // These four are QObject's own. No level holds them, as the levels end below QObject, so
        // the search above can't filter them out.
        if (!inClass && member.name != QLatin1String("objectName") && member.name != QLatin1String("destroyed")
            && member.name != QLatin1String("objectNameChanged") && member.name != QLatin1String("deleteLater"))
            surface.levels.first().members << member;
    }
    sortMembers(surface.levels.first().members);
}

// Reads the object's own properties only; addPrototypes does the climbing. Names already in the
// level as a function or value are passed over, so a repeated call adds no duplicates.
void VornDocSurvey::addScriptOwnMembers(VornDocLevel& level, const QScriptValue& object) const
{
    QScriptValueIterator it(object);
    while (it.hasNext()) {
        it.next();
        const QString name = it.name();
        // A QObject wrapper also answers each overload by its signature.
        if (name.contains(QLatin1Char('(')) || isLanguageMember(name) || (object.isFunction() && isFunctionMember(name))
            || isIndex(name) || isInternal(name) || findMember(level.members, VornDocMember::Function, name)
            || findMember(level.members, VornDocMember::Value, name))
            continue;
        level.members << scriptMember(name, it.value());
    }
}

QList<VornDocLevel> VornDocSurvey::metaLevels(const QMetaObject* metaObject)
{
    QList<VornDocLevel> levels;
    // Goes from the class itself up to the last one below QObject, so the most derived level is
    // first. Each entry holds only what that class adds. A null meta-object gives an empty list.
    for (const QMetaObject* level = metaObject; level && level != &QObject::staticMetaObject;
         level = level->superClass()) {
        VornDocLevel entry{QString::fromLatin1(level->className()), {}};
        addProperties(entry, level);
        addMethods(entry, level);
        addEnums(entry, level);
        sortMembers(entry.members);
        levels << entry;
    }
    return levels;
}
