/*
 * Wraps a QSettings store as a script object whose methods mostly forward to it. setFilename or
 * setPath opens the store and drops any earlier one; the forwarding methods reach it through
 * store(), which raises a script error when there is none. format and scope are the object's own
 * choices, but while a store is open their names are read from the store. close writes pending
 * changes and drops the store, after which it has to be opened again.
 */
#include "vorn_ini.h"

#include <QFile>
#include <QScriptEngine>
#include <QTextCodec>

#include "vornargumentrefusal.h"
#include "vornscriptobjects.h"

VORN_ini::VORN_ini(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
{
}

VORN_ini::~VORN_ini()
{
    // Pending changes reach the file before the store goes.
    close();
}

// Returns null after raising the script error, so callers must test the result. call is the name
// put into the message as the step to do first.
QSettings* VORN_ini::store(const char* call)
{
    if (!settings)
        throwScript(tr("необходимо сначало выполнить %1").arg(QLatin1String(call)), QScriptContext::UnknownError);
    return settings;
}

// The QSettings destructor writes unsaved changes, so replacing a store does not lose them.
void VORN_ini::discardStore()
{
    delete settings.data();
    settings = nullptr;
}

void VORN_ini::throwChoice(const char* property, const char* choices)
{
    // Its refusals are plain script errors, as they have always been.
    VornArgumentRefusal(engine()).keepingKind(QScriptContext::UnknownError).outOfRange(
        tr("%1 может иметь значения %2").arg(QLatin1String(property), QLatin1String(choices)));
}

QString VORN_ini::application()
{
    QSettings* s = store();
    return s ? s->applicationName() : QString();
}

QString VORN_ini::organization()
{
    QSettings* s = store();
    return s ? s->organizationName() : QString();
}

// An open store's format wins over the field. Codes above InvalidFormat are numbered from there,
// so the first custom format reads "Custom1".
QString VORN_ini::formatName() const
{
    const int code = settings ? int(settings->format()) : format;
    switch (code) {
    case QSettings::NativeFormat:
        return QStringLiteral("Native");
    case QSettings::IniFormat:
        return QStringLiteral("Ini");
    case QSettings::InvalidFormat:
        return QStringLiteral("Invalid");
    default:
        return QStringLiteral("Custom%1").arg(code - int(QSettings::InvalidFormat));
    }
}

// The third letter tells "ini" from "native"; the ninth the registry
// formats of other platforms ("Registry32Format"), which mean native here.
void VORN_ini::setFormatName(const QString& name)
{
    // Both lengths are checked below because the local 8-bit form can differ in length from the
    // text, and at() needs a valid index.
    const QByteArray bytes = name.toLocal8Bit().toLower();
    if (name.size() > 2 && bytes.size() > 2 && bytes.at(2) == 'i')
        format = QSettings::IniFormat;
    else if (name.size() > 2 && bytes.size() > 2 && bytes.at(2) == 't')
        format = QSettings::NativeFormat;
    else if (name.size() > 8 && bytes.size() > 8 && (bytes.at(8) == '3' || bytes.at(8) == '6'))
        format = QSettings::NativeFormat;
    else
        throwChoice("format", "'Native', 'Ini'");
}

QString VORN_ini::scopeName() const
{
    const int code = settings ? int(settings->scope()) : scope;
    if (code == QSettings::UserScope)
        return QStringLiteral("User");
    if (code == QSettings::SystemScope)
        return QStringLiteral("System");
    return QStringLiteral("Unknow (%1)").arg(code);
}

// Changes only the field; while a store is open, scopeName keeps reporting that store's scope.
void VORN_ini::setScopeName(const QString& name)
{
    const QByteArray bytes = name.toLocal8Bit().toLower();
    if (bytes.startsWith('s'))
        scope = QSettings::SystemScope;
    else if (bytes.startsWith('u'))
        scope = QSettings::UserScope;
    else
        throwChoice("scope", "'User', 'System'");
}

QString VORN_ini::statusName() const
{
    // Without a store, -1 matches no case and ends as "Unknow".
    switch (settings ? int(settings->status()) : -1) {
    case QSettings::NoError:
        return QStringLiteral("NoError");
    case QSettings::AccessError:
        return QStringLiteral("AccessError");
    case QSettings::FormatError:
        return QStringLiteral("FormatError");
    default:
        return QStringLiteral("Unknow");
    }
}

int VORN_ini::setFilename(QString iniFileName)
{
    // Dropped before the check, so a missing file leaves the object with no store instead of the
    // previous one.
    discardStore();
    if (!QFile::exists(iniFileName)) {
        throwScript(tr("файл %1 не найден").arg(iniFileName), QScriptContext::UnknownError);
        return -1;
    }
    format = QSettings::IniFormat;
    settings = new QSettings(iniFileName, QSettings::IniFormat, this);
    return settings->status();
}

// Opens a store in one of two ways. If an organization or application is set, those names locate
// the store and the argument becomes a search folder for later ones; otherwise the argument is the
// file itself.
int VORN_ini::setPath(QString iniFileName)
{
    discardStore();
    // An Ini format, left by setFilename or chosen by the script, is not carried over: the path is
    // used with the native format.
    if (format == QSettings::IniFormat)
        format = QSettings::NativeFormat;
    if (!m_organization.isEmpty() || !m_application.isEmpty()) {
        settings = new QSettings(m_organization, m_application, this);
        // The search path applies to stores made after this one.
        QSettings::setPath(QSettings::Format(format), QSettings::Scope(scope), iniFileName);
    } else {
        settings = new QSettings(iniFileName, QSettings::Format(format), this);
    }
    return settings->status();
}

QString VORN_ini::getFileName()
{
    QSettings* s = store();
    return s ? s->fileName() : QString();
}

// Gives the same value as getFileName; only the call named in the error differs.
QString VORN_ini::getPath()
{
    QSettings* s = store("setPath()");
    return s ? s->fileName() : QString();
}

void VORN_ini::close()
{
    // Quiet where other calls raise an error, because the destructor and repeated calls come here
    // without a store.
    if (!settings)
        return;
    settings->sync();
    discardStore();
}

void VORN_ini::setCodec(QString codecName)
{
    // codecForName gives null for an unknown name, which to QSettings means that no codec is set.
    if (QSettings* s = store())
        s->setIniCodec(QTextCodec::codecForName(codecName.toLocal8Bit()));
}

void VORN_ini::clear()
{
    if (QSettings* s = store())
        s->clear();
}

void VORN_ini::sync()
{
    if (QSettings* s = store())
        s->sync();
}

void VORN_ini::beginGroup(QString prefix)
{
    if (QSettings* s = store())
        s->beginGroup(prefix);
}

void VORN_ini::endGroup()
{
    if (QSettings* s = store())
        s->endGroup();
}

QString VORN_ini::group()
{
    QSettings* s = store();
    return s ? s->group() : QString();
}

int VORN_ini::beginReadArray(QString prefix)
{
    QSettings* s = store();
    // -1 marks the missing store; an array that is not in the file gives 0.
    return s ? s->beginReadArray(prefix) : -1;
}

void VORN_ini::beginWriteArray(QString prefix, int size)
{
    if (QSettings* s = store())
        s->beginWriteArray(prefix, size);
}

void VORN_ini::beginWriteArray(QString prefix)
{
    // With -1 QSettings works out the size itself and writes it at endArray: indexes 0 to 2 give
    // size=3.
    beginWriteArray(prefix, -1);
}

void VORN_ini::endArray()
{
    if (QSettings* s = store())
        s->endArray();
}

void VORN_ini::setArrayIndex(int i)
{
    // Indexes start at 0 here, while the stored keys start at 1.
    if (QSettings* s = store())
        s->setArrayIndex(i);
}

QStringList VORN_ini::allKeys()
{
    QSettings* s = store();
    return s ? s->allKeys() : QStringList();
}

QStringList VORN_ini::childKeys()
{
    QSettings* s = store();
    return s ? s->childKeys() : QStringList();
}

QStringList VORN_ini::childGroups()
{
    QSettings* s = store();
    return s ? s->childGroups() : QStringList();
}

bool VORN_ini::isWritable()
{
    QSettings* s = store();
    // False can also mean that there is no store; the script then has the error as well.
    return s && s->isWritable();
}

void VORN_ini::setValue(QString key, QVariant value)
{
    if (QSettings* s = store())
        s->setValue(key, value);
}

QVariant VORN_ini::value(QString key, QVariant defaultValue)
{
    QSettings* s = store();
    return s ? s->value(key, defaultValue) : QVariant();
}

QVariant VORN_ini::value(QString key)
{
    QSettings* s = store();
    // A missing key gives an invalid QVariant, which a script sees as undefined.
    return s ? s->value(key) : QVariant();
}

void VORN_ini::remove(QString key)
{
    // An empty key removes everything in the current group.
    if (QSettings* s = store())
        s->remove(key);
}

bool VORN_ini::contains(QString key)
{
    QSettings* s = store();
    return s && s->contains(key);
}

bool VORN_ini::fallbacksEnabled()
{
    QSettings* s = store();
    return s && s->fallbacksEnabled();
}

void VORN_ini::setFallbacksEnabled(bool b)
{
    if (QSettings* s = store())
        s->setFallbacksEnabled(b);
}

// Sets the folder where stores opened later are looked for; the one already open stays where it
// is. QSettings::setPath is static, so this reaches other objects in the process too.
void VORN_ini::registerSearchPath(QSettings::Scope searchScope, const QString& dir)
{
    // The static call below would work without a store, but a script must have opened one to get
    // this far.
    if (!store())
        return;
    scope = searchScope;
    QSettings::setPath(QSettings::Format(format), searchScope, dir);
}

void VORN_ini::setSystemIniPath(QString dir)
{
    registerSearchPath(QSettings::SystemScope, dir);
}

void VORN_ini::setUserIniPath(QString dir)
{
    registerSearchPath(QSettings::UserScope, dir);
}

// This and the next two give the QSettings codes as numbers, with -1 for no store; the name
// properties do not raise an error in that case.
int VORN_ini::setting_status()
{
    QSettings* s = store();
    return s ? int(s->status()) : -1;
}

int VORN_ini::setting_format()
{
    QSettings* s = store();
    return s ? int(s->format()) : -1;
}

int VORN_ini::setting_scope()
{
    QSettings* s = store();
    return s ? int(s->scope()) : -1;
}

void VORN_iniWrapper::registerWrapper(QScriptEngine* engine)
{
    // From here on, new VORN_ini(...) in a script of this engine arrives in ctor.
    vornRegisterConstructor(engine, QStringLiteral("VORN_ini"), ctor);
}

QScriptValue VORN_iniWrapper::ctor(QScriptContext* context, QScriptEngine* engine)
{
    return vornConstructScriptObject<VORN_ini>(context, engine);
}
