/*
 * Gives a post's host script a QML application engine of its own and carries values, files and
 * signals between the two script engines. Construction builds the QML global scope first, copies
 * host objects into it, seals the Qt object and only then forwards the engine's signals. File
 * names coming from the host script are taken relative to the post's folder held in m_postPath,
 * and files to run pass through VornJv8Source and refusal() before QML sees them. Results travel
 * back through toHost(). Much of the class also works without a host engine, in which case script
 * results are invalid values.
 */
#include "vorn_jv8.h"

#include <QCoreApplication>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QScriptEngine>

#include "funcwrapper.h"
#include "lambda_wrapper.h"
#include "plugin_jv8.h"
#include "qjsvaluewrapper.h"
#include "vornjv8source.h"
#include "vorntrace.h"
#include "vornvaluenesting.h"

namespace {

// Names looked up in the host script's global object and published under the same name in QML; a
// name that holds no QObject there is left out.
const char* const kHostObjects[] = {"post", "server", "jsext"};

// Numbers of Qt stay what they are and go out of enumeration; Qt.engine and
// Qt.post_path cannot be overwritten.
const char kSealQt[] = R"((function () {
    Object.keys(Qt).forEach(function (key) {
        if (typeof Qt[key] !== 'number')
            return;
        try {
            Object.defineProperty(Qt, key, {value: Qt[key], writable: false, enumerable: false, configurable: true});
        } catch (e) {}
    });
    Qt.engine = scriptEngine;
    ['engine', 'post_path'].forEach(function (key) {
        try {
            Object.defineProperty(Qt, key, {value: Qt[key], writable: false, enumerable: true, configurable: true});
        } catch (e) {}
    });
})();)";
constexpr int kSealQtLine = __LINE__ - 17;

const QString kTracePattern = QStringLiteral("%{time [yyyy-MM-dd hh:mm:ss.zzz]} %{file}:%{line} %{message}");

// What Qt's messages look like without the trace: the process's own pattern
// or Qt's default. An empty pattern would blank every later message.
QString plainPattern()
{
    // An unset variable and one set to nothing both read as empty here, and both fall back to the
    // default pattern.
    const QString own = qEnvironmentVariable("QT_MESSAGE_PATTERN");
    return own.isEmpty() ? QStringLiteral("%{if-category}%{category}: %{endif}%{message}") : own;
}

} // namespace

// The order of steps matters: scriptEngine must be global before the sealing script reads it, and
// Qt.post_path must be set before that script makes it read-only. The QML engine is a child of
// this object and is deleted with it.
VORN_Jv8::VORN_Jv8(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
{
    connect_msg(this);
    qRegisterMetaType<QJSValue>("QJSValue");
    m_qml = new QQmlApplicationEngine(this);
    m_qml->installExtensions(QJSEngine::AllExtensions);
    // Ownership is fixed before newQObject() wraps the engine for its own scripts, so that the QML
    // garbage collector never counts the engine as something it may delete.
    QQmlEngine::setObjectOwnership(m_qml, QQmlEngine::CppOwnership);
    // Qt.quit() and Qt.exit() of a post's QML are the bridge's signals: they
    // must not end the host under every other post.
    disconnect(m_qml, &QQmlEngine::quit, QCoreApplication::instance(), nullptr);
    disconnect(m_qml, &QQmlEngine::exit, QCoreApplication::instance(), nullptr);
    m_qmlGlobal = m_qml->globalObject();
    m_engineValue = m_qml->newQObject(m_qml);
    m_engineValue.setProperty(QStringLiteral("traceLog"), false);
    m_qmlGlobal.setProperty(QStringLiteral("scriptEngine"), m_engineValue);
    // Connected ahead of the forwarding in connectEngineSignals(). Slots run in the order of
    // connection, so the report is put together before a post's handler can delete the object.
    connect(m_qml, &QQmlApplicationEngine::objectCreated, this, &VORN_Jv8::reportCreated);
    publishBridge();
    if (engine)
        publishHostObjects();
    sealQtObject();
    connectEngineSignals();
    // Qt puts a newly added import path first, so modules in the resources are searched before
    // those in the post's folder.
    m_qml->addImportPath(QStringLiteral("qrc:///"));
}

VORN_Jv8::~VORN_Jv8() = default;

void VORN_Jv8::publishBridge()
{
    auto* bridge = new Lambda_Wrapper(m_qml);
    // The value is stored under the name turned into a string and handed back, so
    // setGlobalObject('x', 5) leaves a global x and itself yields 5.
    bridge->callBack2 = [this](QJSValue name, QJSValue value) {
        m_qmlGlobal.setProperty(name.toString(), value);
        return value;
    };
    const QJSValue wrapped = m_qml->newQObject(bridge);
    m_qmlGlobal.setProperty(QStringLiteral("setGlobalObject"), wrapped.property(QStringLiteral("call2")));
    // This handle refers to the live console object, so the three queries are added beside its
    // existing methods and scripts see them at once.
    QJSValue console = m_qmlGlobal.property(QStringLiteral("console"));
    for (const QString& query : {QStringLiteral("line"), QStringLiteral("file"), QStringLiteral("file_line")})
        console.setProperty(query, wrapped.property(query));
}

// Needs a host engine, so the constructor calls it only when it was given one. If post has no
// defDirs, m_postPath keeps the value it had.
void VORN_Jv8::publishHostObjects()
{
    const QScriptValue hostGlobal = engine()->globalObject();
    const QScriptValue post = hostGlobal.property(QStringLiteral("post"));
    if (post.isObject() && post.property(QStringLiteral("defDirs")).isValid())
        m_postPath = post.property(QStringLiteral("defDirs")).toString();
    m_qml->addImportPath(m_postPath);
    m_qmlGlobal.property(QStringLiteral("Qt")).setProperty(QStringLiteral("post_path"), m_postPath);
    for (const char* name : kHostObjects) {
        QObject* object = hostGlobal.property(QLatin1String(name)).toQObject();
        if (!object)
            continue;
        // The host goes on using these objects, so C++ ownership is set before wrapping; otherwise
        // the QML collector could delete one that has no parent.
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
        m_qmlGlobal.setProperty(QLatin1String(name), m_qml->newQObject(object));
    }
    // toHost() relies on this wrapper. A second bridge on the same host engine finds the QJSValue
    // function already there and does not register it again.
    if (!hostGlobal.property(QStringLiteral("QJSValue")).isFunction())
        QJSValueWrapper::registerWrapper(engine());
}

void VORN_Jv8::sealQtObject()
{
    m_qml->evaluate(QLatin1String(kSealQt), QStringLiteral(__FILE__), kSealQtLine);
}

void VORN_Jv8::connectEngineSignals()
{
    connect(m_qml, &QQmlApplicationEngine::objectCreated, this, &VORN_Jv8::objectCreated);
    connect(m_qml, &QQmlEngine::quit, this, &VORN_Jv8::quit);
    connect(m_qml, &QQmlEngine::exit, this, &VORN_Jv8::exit);
    connect(m_qml, &QJSEngine::uiLanguageChanged, this, &VORN_Jv8::uiLanguageChanged);
    connect(m_qml, &QQmlEngine::warnings, this, &VORN_Jv8::sl_warnings);
}

// Written whatever the trace flag, later, in the main thread: a document
// that failed says so here. The object may be gone by then, so the line is
// made of what is known now.
void VORN_Jv8::reportCreated(QObject* object, const QUrl& url)
{
    QString line;
    // Qt announces a document that failed by sending a null object, which leaves only the address
    // to report.
    if (object)
        QDebug(&line).noquote() << url.toString() << "objectCreated:" << object;
    else
        QDebug(&line) << "Failed to load QML from:" << url;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [line] { VORN_TRACE << qPrintable(line); }, Qt::QueuedConnection);
}

// Without a host engine the answer is 3, which stays below the "> 3" test in evaluate(). With an
// engine but no server object or no such property, the conversion gives 0.
int VORN_Jv8::getLogTrash() const
{
    if (!engine())
        return 3;
    return engine()->globalObject().property(QStringLiteral("server")).property(QStringLiteral("logTrsh")).toInt32();
}

// The message pattern belongs to the whole process, so it is touched only on a real change. The
// flag is mirrored into scriptEngine.traceLog for QML code to read.
void VORN_Jv8::setTraceLog(bool on)
{
    if (on == traceLog())
        return;
    qSetMessagePattern(on ? kTracePattern : plainPattern());
    Plugin_base::setTraceLog(on);
    m_engineValue.setProperty(QStringLiteral("traceLog"), on);
}

// Data attached to a script object wins over its visible content. This is how the object returned
// by baseUrl() gives its QUrl back when passed to load() or setBaseUrl().
QVariant VORN_Jv8::valueOf(const QScriptValue& value)
{
    return value.data().isValid() ? value.data().toVariant() : VornValueNesting::shallowVariant(value);
}

// An absolute path comes back unchanged; "qml" with a post folder of /srv/p1 becomes /srv/p1/qml.
QString VORN_Jv8::resolved(const QString& dir) const
{
    return QDir(m_postPath).absoluteFilePath(dir);
}

// False means the value was no list, and the caller then keeps its old paths. Entries that are not
// strings are skipped: ['a', 5, 'b'] yields two folders. An empty list is a success, and the
// setters then replace their paths with nothing.
bool VORN_Jv8::resolvedList(const QScriptValue& list, QStringList* dirs) const
{
    QVariant value;
    if (!VornValueNesting::convertWithin(list, &value, engine()->currentContext()))
        return false;
    if (value.userType() != QMetaType::QVariantList && value.userType() != QMetaType::QStringList)
        return false;
    for (const QVariant& entry : value.toList()) {
        if (entry.userType() == QMetaType::QString)
            *dirs << resolved(entry.toString());
    }
    return true;
}

// Local files, resources and addresses without a scheme pass; anything else, such as http, needs
// m_allowNetworkQml and is otherwise logged as a failure.
bool VORN_Jv8::mayLoad(const QUrl& url)
{
    if (m_allowNetworkQml || url.isLocalFile() || url.scheme() == QLatin1String("qrc")
        || url.scheme().isEmpty())
        return true;
    PLUGIN_MSG(tr("документ %1 не загружен: загрузка не из файлов отключена (allowNetworkQml)").arg(url.toString()), LogFailure);
    return false;
}

// A string is a file name and returns the root objects or the refusal. A QUrl goes through
// mayLoad() and returns an invalid value, as does any other type, which loads nothing.
QScriptValue VORN_Jv8::load(QScriptValue document)
{
    const QVariant value = valueOf(document);
    if (value.userType() == QMetaType::QString)
        return loadFile(value.toString());
    if (value.userType() == QMetaType::QUrl)
        loadUrl(value.toUrl());
    return QScriptValue();
}

void VORN_Jv8::loadUrl(const QUrl& url)
{
    if (mayLoad(url))
        m_qml->load(url);
}

// Must be called before load(), since the properties are applied as root objects are created.
// Anything that does not convert to a map is ignored.
void VORN_Jv8::setInitialProperties(QScriptValue scriptValue)
{
    const QScriptValue data = scriptValue.data();
    QVariant value;
    if (data.isValid())
        value = data.toVariant();
    else if (!VornValueNesting::convertWithin(scriptValue, &value, engine()->currentContext()))
        return;
    if (value.userType() == QMetaType::QVariantMap)
        m_qml->setInitialProperties(value.toMap());
}

void VORN_Jv8::clearComponentCache()
{
    m_qml->clearComponentCache();
}

void VORN_Jv8::trimComponentCache()
{
    m_qml->trimComponentCache();
}

void VORN_Jv8::addImportPath(QVariant dir)
{
    if (dir.userType() == QMetaType::QString)
        m_qml->addImportPath(resolved(dir.toString()));
}

void VORN_Jv8::addPluginPath(QVariant dir)
{
    if (dir.userType() == QMetaType::QString)
        m_qml->addPluginPath(resolved(dir.toString()));
}

QScriptValue VORN_Jv8::importPathList() const
{
    return engine() ? engine()->toScriptValue(m_qml->importPathList()) : QScriptValue();
}

void VORN_Jv8::setImportPathList(const QScriptValue& list)
{
    QStringList dirs;
    if (resolvedList(list, &dirs))
        m_qml->setImportPathList(dirs);
}

QScriptValue VORN_Jv8::pluginPathList() const
{
    return engine() ? engine()->toScriptValue(m_qml->pluginPathList()) : QScriptValue();
}

void VORN_Jv8::setPluginPathList(const QScriptValue& list)
{
    QStringList dirs;
    if (resolvedList(list, &dirs))
        m_qml->setPluginPathList(dirs);
}

QString VORN_Jv8::offlineStoragePath() const
{
    return m_qml->offlineStoragePath();
}

// Passed on as given: unlike import and plugin paths, it is not resolved against the post's
// folder.
void VORN_Jv8::setOfflineStoragePath(const QString& dir)
{
    m_qml->setOfflineStoragePath(dir);
}

QString VORN_Jv8::offlineStorageDatabaseFilePath(QString databaseName)
{
    return m_qml->offlineStorageDatabaseFilePath(databaseName);
}

// The address travels as a QUrl in the object's data, not as a visible property; valueOf() reads
// it from there.
QScriptValue VORN_Jv8::baseUrl() const
{
    if (!engine())
        return QScriptValue();
    QScriptValue url = engine()->newObject();
    url.setData(engine()->newVariant(QVariant(m_qml->baseUrl())));
    return url;
}

void VORN_Jv8::setBaseUrl(const QScriptValue& url)
{
    const QVariant value = valueOf(url);
    if (value.userType() == QMetaType::QUrl)
        m_qml->setBaseUrl(value.toUrl());
    else if (value.userType() == QMetaType::QString)
        m_qml->setBaseUrl(QUrl(value.toString(), QUrl::TolerantMode));
}

bool VORN_Jv8::outputWarningsToStandardError() const
{
    return m_qml->outputWarningsToStandardError();
}

void VORN_Jv8::setOutputWarningsToStandardError(bool on)
{
    m_qml->setOutputWarningsToStandardError(on);
}

bool VORN_Jv8::isInterrupted() const
{
    return m_qml->isInterrupted();
}

void VORN_Jv8::setInterrupted(bool on)
{
    m_qml->setInterrupted(on);
}

QString VORN_Jv8::uiLanguage() const
{
    return m_qml->uiLanguage();
}

void VORN_Jv8::setUiLanguage(const QString& language)
{
    m_qml->setUiLanguage(language);
}

void VORN_Jv8::retranslate()
{
    m_qml->retranslate();
}

void VORN_Jv8::collectGarbage()
{
    m_qml->collectGarbage();
}

// An invalid result means "go on", which is what the callers test. Otherwise the message is thrown
// in the running host script, or returned as plain text when there is no context to throw in.
QScriptValue VORN_Jv8::refusal(const VornJv8Source& source, const QString& name)
{
    const VornJv8Source::State state = source.state();
    if (state == VornJv8Source::State::Readable)
        return QScriptValue();
    const QScriptValue text((state == VornJv8Source::State::Missing ? tr("файл не найден: %1") : tr("файл не открыт: %1"))
                                .arg(name));
    return engine() && engine()->currentContext() ? engine()->currentContext()->throwValue(text) : text;
}

QScriptValue VORN_Jv8::toHost(const QJSValue& value) const
{
    return engine() ? QJSValueWrapper::toScriptValueNew(engine(), value) : QScriptValue();
}

QScriptValue VORN_Jv8::rootObjects() const
{
    const QList<QObject*> roots = m_qml->rootObjects();
    QJSValue array = m_qml->newArray(uint(roots.size()));
    for (int i = 0; i < roots.size(); ++i) {
        // A root already destroyed leaves its slot unset, so the others keep their positions.
        if (!roots.at(i))
            continue;
        QQmlEngine::setObjectOwnership(roots.at(i), QQmlEngine::CppOwnership);
        array.setProperty(quint32(i), m_qml->newQObject(roots.at(i)));
    }
    return toHost(array);
}

QScriptValue VORN_Jv8::loadFile(const QString& fileName)
{
    const VornJv8Source source(m_postPath, fileName);
    const QScriptValue refused = refusal(source, fileName);
    if (refused.isValid())
        return refused;
    // The application engine keeps its earlier roots, so the returned list can hold objects from
    // previous loads as well.
    m_qml->load(source.absolutePath());
    return rootObjects();
}

QScriptValue VORN_Jv8::evaluate(QString fileName)
{
    const VornJv8Source source(m_postPath, fileName);
    const QScriptValue refused = refusal(source, fileName);
    if (refused.isValid())
        return refused;
    // The name chosen here is what QML error positions show: the full path only with the trace on
    // and a log level of 4 or more, else the path below the post's folder.
    const QString name = traceLog() && getLogTrash() > 3 ? source.absolutePath() : source.relativePath();
    return toHost(m_qml->evaluate(source.text(), name, 1));
}

QScriptValue VORN_Jv8::importModule(QString fileName)
{
    const VornJv8Source source(m_postPath, fileName);
    const QScriptValue refused = refusal(source, fileName);
    if (refused.isValid())
        return refused;
    // The engine opens the module itself, so it needs the absolute path; the check above turns a
    // missing file into a host exception first.
    return toHost(m_qml->importModule(source.absolutePath()));
}

// QQmlError means nothing to the host script, so each one becomes a plain object in an array of
// the same order. Without a host engine no signal is sent.
void VORN_Jv8::sl_warnings(QList<QQmlError> warngs)
{
    if (!engine())
        return;
    QScriptValue list = engine()->newArray(uint(warngs.size()));
    for (int i = 0; i < warngs.size(); ++i) {
        const QQmlError& error = warngs.at(i);
        QScriptValue description = engine()->newObject();
        QJSValueWrapper::setErrorKeys(engine(), description, error);
        // The object stays with Qt, and its children and deleteLater are hidden, so a handler can
        // inspect it without taking over its lifetime.
        if (error.object())
            description.setProperty(QStringLiteral("object"),
                                    engine()->newQObject(error.object(), QScriptEngine::QtOwnership,
                                                         QScriptEngine::ExcludeChildObjects
                                                             | QScriptEngine::ExcludeDeleteLater));
        list.setProperty(quint32(i), description);
    }
    emit warnings(list);
}

// The tag accessor is added only after the base class accepts the value, and its function is
// created in that value's own engine, since script values cannot be mixed between engines.
bool VORN_Jv8::setScriptValueThis(QScriptValue scriptValue)
{
    if (!Plugin_base::setScriptValueThis(scriptValue))
        return false;
    FuncWrapper::defineAccessor(scriptValue.engine(), scriptValue, QStringLiteral("tag"),
                                scriptValue.engine()->newFunction(Plugin_Jv8::js_tag));
    return true;
}
