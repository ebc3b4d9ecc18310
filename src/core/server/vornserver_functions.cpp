// The server's script functions over posts, files, the environment and
// texts: each hands the call to the collaborator that does the work.

#include "vornserver.h"
#include "vornserver_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QScriptContext>
#include <QScriptEngine>

#include "funcwrapper.h"
#include "vorn_sslcrypt.h"
#include "vorncertificatefiles.h"
#include "vornenvironment.h"
#include "vornfreeports.h"
#include "vornpost.h"
#include "vornprocess.h"
#include "vornserverlog.h"
#include "vorntext.h"
#include "vorntextfunctions.h"
#include "vornxmlfile.h"

namespace {

// Milliseconds between a restart request and the post's reset, so that the requesting call has
// returned by then.
constexpr int kPostResetDelayMs = 50;
// Messages between posts are logged from this level on, with the caller.
constexpr int kPostMessageLevel = 5;
// Handed to the registry when the width of the name columns in the message log is worked out.
constexpr int kMinNameWidth = 11;

} // namespace

// Hands out the registry's own list by reference, so a change made by the caller changes the
// shared counters.
QList<int>& VornServer::postRestartCounters()
{
    return VornPostRegistry::restartCounters();
}

// Serves the server's own status as well as the codes that posts report through sl_status().
QString VornServer::statusStr(int code)
{
    return VornStatus::text(code);
}

QString VornServer::status()
{
    return statusStr(d->status);
}

int VornServer::statusInt() const
{
    return d->status;
}

// A missing post gives the same text to the caller and to the log. A caller that has to recognise
// this case can use the numeric overload, which answers -1.
QString VornServer::status(const QString& postName)
{
    if (VornPost* post = d->posts.livePostNamed(postName))
        return post->status();
    const QString text = tr("пост %1 не найден").arg(postName);
    VLOG(text, 1);
    return text;
}

int VornServer::statusInt(const QString& postName)
{
    if (VornPost* post = d->posts.livePostNamed(postName))
        return post->statusInt();
    VLOG(tr("пост %1 не найден").arg(postName), 1);
    return -1;
}

int VornServer::postCount() const
{
    return d->posts.count();
}

// An unknown name falls back to the first live post, so a result does not prove that a post of
// that name exists. Use postExist() for that question.
VornPost* VornServer::postByName(const QString& name)
{
    VornPost* post = d->posts.livePostNamed(name);
    return post ? post : d->posts.firstLive();
}

bool VornServer::postsEvaluating()
{
    return d->posts.anyEvaluating();
}

bool VornServer::postNameTaken(const QString& name)
{
    return d->posts.nameTaken(name);
}

// Compares strictly by name, without the fallback of postByName().
bool VornServer::postExist(const QString& postName)
{
    return d->posts.livePostNamed(postName) != nullptr;
}

QString VornServer::postName(int num)
{
    return d->posts.nameAt(num);
}

QString VornServer::genName(const QString& prefix)
{
    return d->posts.freeName(prefix);
}

// The registry finds the post and counts the restart in one call. An unknown name ends here with a
// log line and no timer.
void VornServer::resetPost(const QString& postName)
{
    VornPost* post = d->posts.countRestart(postName);
    if (!post) {
        VLOG(tr("пост '%1' %2").arg(postName, tr("не найден")), 1);
        return;
    }
    VLOG(tr("перегрузить пост %1").arg(postName), 1);
    // Held-back log messages are written out first, so they stand in the log ahead of what the
    // reset produces.
    flushLogSeries();
    // The post is the timer's context object: if it is destroyed within the 50 ms, Qt drops the
    // call. The delay also means that reset() runs from the event loop and not inside the caller.
    QTimer::singleShot(kPostResetDelayMs, post, &VornPost::reset);
}

// Slot for the mess_toServer signal, connected in registerPost(). The source is taken from
// sender(), so a plain call from outside a signal finds no post and does nothing.
void VornServer::mess_fromPost(const QVariant& data, const QString& resiverPostName)
{
    auto* source = qobject_cast<VornPost*>(sender());
    if (!source)
        return;
    // The level is tested before the call, because collecting the script position and padding the
    // names would be wasted work for a line that is not written.
    if (logPasses(kPostMessageLevel))
        logPostMessage(source, resiverPostName);
    // The source's name travels with the data; a false result is logged as a receiver that was not
    // found.
    if (!d->posts.deliver(data, source->objectName(), resiverPostName))
        VLOG(tr("пост '%1' %2").arg(resiverPostName, tr("не найден")), 0);
}

// The caller's script position is looked up only when the line is written.
void VornServer::logPostMessage(VornPost* source, const QString& receiver)
{
    // Both names are padded to one width so that the arrows line up: with width 11, "abc" gets 8
    // spaces. A longer name is not cut.
    const int width = d->posts.longestName(kMinNameWidth);
    QString file;
    QString function;
    int line = 0;
    if (QScriptEngine* engine = source->scriptEngine()) {
        // The line reports the parent of the current script context. Without an engine or a parent
        // context, file and function stay empty and the line number stays 0.
        QScriptContext* caller = engine->currentContext() ? engine->currentContext()->parentContext() : nullptr;
        if (caller) {
            const QStringList where = FuncWrapper::infoDebugJs(caller, engine, line);
            // value() gives an empty string for a missing index, so a shorter list does no harm
            // here.
            file = where.value(0);
            function = where.value(1);
        }
    }
    const QString to = receiver.isEmpty() ? tr("Всем постам") : receiver;
    // The two-string arg() fills %1 and %2 in one pass and leaves %3 for the number: "a.js", "run"
    // and 7 give "caller: a.js:7 run()".
    VLOG(tr("отправить сообщение %1 -> %2")
                 .arg(source->objectName().leftJustified(width), to.leftJustified(width))
             + QStringLiteral(" | caller: %1:%3 %2()").arg(file, function).arg(line),
         kPostMessageLevel);
}

// Looks at direct children; objects nested deeper are not searched. The comparison is
// case-sensitive.
bool VornServer::containsChild(const QString& name)
{
    for (QObject* child : children()) {
        if (child->objectName() == name)
            return true;
    }
    return false;
}

bool VornServer::isListening() const
{
    return d->listeners.isListening();
}

// Opens the listeners and then the channel, whose id is the HTTP port or, if that is 0, the HTTPS
// port: 8080 with 8443 gives 8080, 0 with 8443 gives 8443. The result tells about the listeners
// alone, not about the channel.
bool VornServer::listen()
{
    const bool listening = d->listeners.listen();
    const quint16 id = d->listeners.httpPort() != 0 ? d->listeners.httpPort() : d->listeners.httpsPort();
    if (d->channel && id != 0)
        d->channel->open(id);
    return listening;
}

// The pid file goes together with the ports, since init() writes it just when the server listens.
void VornServer::close()
{
    d->listeners.close();
    removePidFile();
}

// A named service uses its service name. Otherwise the application name and port form the name, so
// instances on different ports get different files: "demo" on 8080 gives "Vorn-demo-8080.pid" in
// the temporary directory.
QString VornServer::pidFileName() const
{
    QString instance;
    if (VornProcess::isService() && !VornProcess::appOrServiceName().isEmpty()) {
        instance = VornProcess::appOrServiceName();
    } else {
        const QString app = QCoreApplication::applicationName();
        const quint16 port = d->listeners.httpPort() != 0 ? d->listeners.httpPort() : d->listeners.httpsPort();
        instance = QStringLiteral("%1-%2").arg(app.isEmpty() ? QStringLiteral("VornGui") : app).arg(port);
    }
    // A slash or backslash in the name would be read as a directory, so "a/b" becomes "a_b".
    instance.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QLatin1Char('\\'), QLatin1Char('_'));
    return QDir::tempPath() + QStringLiteral("/%1-%2.pid").arg(QStringLiteral("Vorn"), instance);
}

void VornServer::aTcp(quint16 port)
{
    d->listeners.addTcpPort(port);
}

void VornServer::rTcp(quint16 port)
{
    d->listeners.removeTcpPort(port);
}

void VornServer::aUdp(quint16 port)
{
    d->listeners.addUdpPort(port);
}

void VornServer::rUdp(quint16 port)
{
    d->listeners.removeUdpPort(port);
}

int VornServer::getFreeTcpPort(int min_port, int max_port, bool random)
{
    return VornFreePorts::tcp(min_port, max_port, random);
}

int VornServer::getFreeUdpPort(int min_port, int max_port, bool random)
{
    return VornFreePorts::udp(min_port, max_port, random);
}

void VornServer::loadCaCert(const QString& cert)
{
    VornCertificateFiles::loadCaCert(cert);
}

QString VornServer::attribute(const QString& a0, const QString& a1, const QString& a2, const QString& a3,
                              const QString& a4) const
{
    return d->config.configAttribute(VornConfigDom::namePath({a0, a1, a2, a3, a4}));
}

// A missing or unreadable file is logged in either mode. A syntax error is logged, and shown in a
// GUI application, when openEditor is set; otherwise the false result is the sole sign of it.
bool VornServer::validateXML(const QString& xmlFileName, bool openEditor)
{
    const QString path = getAbsPath(xmlFileName, QString());
    if (path.isEmpty()) {
        VLOG(tr("не найден файл '%1'").arg(xmlFileName), -1);
        return false;
    }
    const VornXmlFile file = VornXmlFile::read(path);
    if (file.outcome() == VornXmlFile::Outcome::NotOpened) {
        VLOG(tr("невозможно открыть файл '%1' - выход").arg(xmlFileName), -1);
        return false;
    }
    if (file.parsed())
        return true;
    if (openEditor) {
        const QString text = file.syntaxErrorText(tr("выход"));
        VLOG(text, -1);
        if (isGuiApp())
            dialogCritical(text, QStringLiteral("Vorn"));
    }
    return false;
}

// The error and its position are local, so with errLog unset a caller learns that the text is
// malformed but not where.
bool VornServer::validateXMLString(const QString& xmlString, bool errLog)
{
    QDomDocument doc;
    QString error;
    int line = 0;
    int column = 0;
    if (doc.setContent(xmlString, &error, &line, &column))
        return true;
    if (errLog)
        logMsg(nullptr, __FILE__, __LINE__, "validateXMLString",
               VornText::syntaxErrorText(QString(), error, line, column, tr("выход")), -1);
    return false;
}

QString VornServer::parseSpecialFileName(const QString& sname, bool* ok, QDateTime* dt, QString* realFileName)
{
    return d->specialFiles.parse(sname, ok, dt, realFileName);
}

QString VornServer::findSpecialFileName(const QString& sname, bool* ok, QDateTime* dt, QString* realFileName)
{
    return d->specialFiles.find(sname, ok, dt, realFileName);
}

QString VornServer::readSpecialFileName(const QString& sname, bool* ok, QDateTime* dt, QString* realFileName)
{
    return d->specialFiles.read(sname, ok, dt, realFileName);
}

bool VornServer::specialFileNameExist(const QString& sname, bool* ok, QDateTime* dt)
{
    return d->specialFiles.exists(sname, ok, dt);
}

bool VornServer::specialFileNameIsDir(const QString& sname)
{
    return d->specialFiles.isDir(sname);
}

bool VornServer::specialFileNameIsFile(const QString& sname)
{
    return d->specialFiles.isFile(sname);
}

QString VornServer::specialFileNameSuffix(const QString& sname)
{
    return d->specialFiles.suffix(sname);
}

QString VornServer::findDefIndex(const QString& dir)
{
    return d->specialFiles.defaultIndex(dir);
}

QString VornServer::includeSpecialFile(const QString& sname)
{
    return d->specialFiles.include(sname);
}

QString VornServer::eTag(const QString& fname)
{
    return d->specialFiles.eTag(fname);
}

// validateXML() relies on an empty result to mean that the file was not found.
QString VornServer::getAbsPath(const QString& path, const QString& fromDir)
{
    return VornEnvironment::absolutePath(path, fromDir);
}

QString VornServer::getRelPath(const QString& path, const QString& fromDir)
{
    return VornEnvironment::relativePath(path, fromDir);
}

QString VornServer::getAbsDir(const QString& path)
{
    return VornEnvironment::absoluteDir(path);
}

bool VornServer::existFile(const QString& fileName)
{
    return VornEnvironment::fileExists(fileName);
}

// An empty name can fail without a log line; a failure with a real name is logged. Relative paths
// resolve against the working directory, so a change affects later file lookups.
bool VornServer::changeWorkDir(const QString& dirName)
{
    const bool ok = VornEnvironment::changeWorkDir(dirName);
    if (!ok && !dirName.isEmpty())
        VLOG(tr("ошибка смены рабочей директории"), 0);
    return ok;
}

// Wrapped as a string because QDir gives a single character: "/" on Unix, "\" on Windows.
QString VornServer::separator()
{
    return QString(QDir::separator());
}

QString VornServer::currentPath()
{
    return QDir::currentPath();
}

QString VornServer::homePath()
{
    return QDir::homePath();
}

QString VornServer::rootPath()
{
    return QDir::rootPath();
}

QString VornServer::tempPath()
{
    return QDir::tempPath();
}

QStringList VornServer::libraryPaths()
{
    return QCoreApplication::libraryPaths();
}

void VornServer::addLibraryPath(const QString& path)
{
    VornEnvironment::addLibraryPath(path);
}

void VornServer::removeLibraryPath(const QString& path)
{
    VornEnvironment::removeLibraryPath(path);
}

QString VornServer::envGet(const QString& envName)
{
    return VornEnvironment::get(envName);
}

bool VornServer::envSet(const QString& envName, const QString& value)
{
    return VornEnvironment::set(envName, value);
}

bool VornServer::envAppend(const QString& envName, const QString& value)
{
    return VornEnvironment::prepend(envName, value);
}

QString VornServer::toBase64(const QString& data)
{
    return VornTextFunctions::toBase64(data);
}

QString VornServer::fromBase64(const QString& data)
{
    return VornTextFunctions::fromBase64(data);
}

QString VornServer::fromUtf(const QString& in, const QString& codecName)
{
    return VornTextFunctions::fromUtf(in, codecName);
}

QString VornServer::toUtf(const QString& in, const QString& codecName)
{
    return VornTextFunctions::toUtf(in, codecName);
}

QString VornServer::getLastErrorString(int errorCode)
{
    return VornTextFunctions::lastErrorString(errorCode);
}

QString VornServer::upTime_format(uint timeSec, bool shortForm)
{
    return VornTextFunctions::upTime(timeSec, shortForm);
}

// Sets the default locale of the whole process, which QLocale objects built without arguments pick
// up from then on.
void VornServer::setLocale(const QString& name)
{
    if (VornTextFunctions::isLocaleName(name)) {
        QLocale::setDefault(QLocale(name));
        return;
    }
    VLOG(VornTextFunctions::localeFormatHint(), 0);
    // A malformed name selects this fixed locale instead of keeping the former one, so the outcome
    // does not depend on earlier calls.
    QLocale::setDefault(QLocale(QStringLiteral("ru-RU")));
}

uint32_t VornServer::random_int(uint32_t limit)
{
    return VORN_SSLCrypt::random_uint32(limit);
}

double VornServer::random_dbl()
{
    return VORN_SSLCrypt::random_double();
}
