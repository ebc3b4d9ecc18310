#include "vornpost.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QScriptEngine>
#include <QTimer>

#include "vornlog.h"
#include "vornpaths.h"
#include "vornposthost.h"
#include "vorntext.h"

namespace {

// Signal-handler exceptions closer together than this raise one _exception.
constexpr qint64 kExceptionSpacingMs = 111;

QString cleanedPostName(const QString& name)
{
    static const QRegularExpression nonWord(QStringLiteral("\\W+"), QRegularExpression::UseUnicodePropertiesOption);
    return QString(name).replace(nonWord, QStringLiteral("_"));
}

QString relativeToProgramDir(const QString& path)
{
    return relativePathInDir(path, QDir(QCoreApplication::applicationDirPath()));
}

} // namespace

VornPost::VornPost(QObject* server, const QDomElement& element, const QDir& postDir, const QString& configFile)
    : VornXmlExtendableObject(server, nullptr, postDir)
    , serverRef(server)
    , m_host(dynamic_cast<VornPostHost*>(server))
    , m_configElement(element)
    , m_configFile(configFile)
{
    m_exceptionTimer.start();
    const QString name = cleanedPostName(m_configElement.attribute(QStringLiteral("objectName")));
    setObjectName(name);
    m_configElement.setAttribute(QStringLiteral("objectName"), name);
    VLOG(tr("создан объект поста %1").arg(name), 1);

    const QString dirs = VornText::withoutTrailingSlashes(m_configElement.attribute(QStringLiteral("defDirs")));
    if (!dirs.isEmpty()) {
        m_defDirsText = specialDirText(dirs);
        VLOG(tr("дефолтный каталог '%1'").arg(relativeToProgramDir(m_defDirsText)), 1);
    }
    m_currentScriptDir = m_defDirsText;
    m_savedScriptDir = m_defDirsText;
}

VornPostHost* VornPost::host() const
{
    return serverRef ? m_host : nullptr;
}

QString VornPost::specialDirText(const QString& dirs) const
{
    return host() ? host()->parseSpecialFileName(dirs) : dirs;
}

void VornPost::setDefDirs(QString dirs)
{
    dirs = VornText::withoutTrailingSlashes(dirs);
    if (dirs == m_defDirsText)
        return;
    m_defDirsText = specialDirText(dirs);
    postDir = QDir(m_defDirsText);
    VLOG(tr("установлен дефолтный каталог '%1'").arg(relativeToProgramDir(m_defDirsText)), 1);
}

void VornPost::calcDefDirs()
{
    const QString initName = property(QStringLiteral("handlers"), QStringLiteral("init"));
    if (!initName.contains(QLatin1Char('@')))
        return;
    const int slash = initName.lastIndexOf(QLatin1Char('/'));
    const QString candidate = slash >= 0 ? initName.left(slash) : initName.left(initName.lastIndexOf(QLatin1Char('@')));
    if (candidate == m_defDirsText || !host() || !host()->specialFileNameIsDir(candidate))
        return;
    if (logThreshold() > 4)
        VLOG(tr("найден каталог '%1'").arg(relativeToProgramDir(candidate)), 3);
    setDefDirs(candidate);
}

void VornPost::setStatus(int status)
{
    m_status = status;
    emit sig_status(status);
}

// init, reset, end and halt would discard the engine that runs their caller.
bool VornPost::refuseFromScript(const char* call)
{
    if (!engine || !engine->isEvaluating())
        return false;
    throwScript(QScriptValue(tr("нельзя вызвать %1 из контекста скрипта").arg(QLatin1String(call))),
                QScriptContext::SyntaxError);
    return true;
}

void VornPost::send_toPost(QVariant data, QString resiverPostName)
{
    emit mess_toServer(data, resiverPostName);
}

void VornPost::mess_fromSrv(QVariant data, QString senderPostName)
{
    emit message(data, senderPostName);
}

void VornPost::garbageCollection()
{
    if (!engine)
        return;
    if (m_garbageTimer)
        m_garbageTimer->start();
    engine->collectGarbage();
}

void VornPost::scriptException(QScriptValue exception)
{
    auto* sourceEngine = qobject_cast<QScriptEngine*>(sender());
    if (!sourceEngine)
        return;
    const QString text = exception.toString();
    logJs(sourceEngine, text, -1);
    sourceEngine->clearExceptions();
    if (m_exceptionTimer.elapsed() > kExceptionSpacingMs) {
        m_exceptionTimer.start();
        emit _exception(text);
    }
}

void VornPost::plugin_msg(const char* file, int line, const char* func, QString text, int level)
{
    logMsg(sender(), file, line, func, text, level, true);
}
