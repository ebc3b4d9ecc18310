/*
 * Runs a form loader as a child process and talks to it over a local server. ui_load drops the
 * former link, opens a new server, and starts the loader with the server's name among its
 * arguments. Once the loader connects and its process and user match, its descriptor is kept in
 * m_loaderClient, which gates traffic both ways. Maps from the loader go on to the script, while
 * texts steer the link. The loader's exit, its errors and its "FIN" all lead to removaAll, and an
 * exit may also schedule a restart.
 */
#include "vornuiext.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QGuiApplication>
#include <QFileInfo>
#include <QWidget>
#include <QScreen>
#include <QScriptContext>
#include <QScriptEngine>
#include <QTimer>

#include <unistd.h>

#include "vornargumentrefusal.h"
#include "vornlocalserver.h"
#include "vornpeercredentials.h"
#include "vornscreenchoice.h"
#include "vornuicommandvalue.h"
#include "vornuikeys.h"
#include "vornuiwindowflags.h"

namespace {

// The longest time ui_load blocks its caller while the process starts.
constexpr int kStartWaitMs = 7500;
constexpr int kRestartMs = 100;

QString processErrorText(QProcess::ProcessError error)
{
    switch (error) {
    case QProcess::FailedToStart:
        return VORNUiExt::tr("не найден загрузчик ui");
    case QProcess::Crashed:
        return VORNUiExt::tr("загрузчик аварийно завершился");
    case QProcess::Timedout:
        return QStringLiteral("Timedout");
    case QProcess::ReadError:
        return QStringLiteral("ReadError");
    case QProcess::WriteError:
        return QStringLiteral("WriteError");
    default:
        return QStringLiteral("UnknownError");
    }
}

} // namespace

VORNUiExt::VORNUiExt(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
{
    connect_msg(this);
}

VORNUiExt::~VORNUiExt()
{
    removaAll();
}

// Callers pass __LINE__ themselves, since used here it would give this line for every message.
void VORNUiExt::report(int line, const QString& text, int level)
{
    emit s_msg(__FILE__, line, "VORNUiExt", text, level);
}

// True from the start of launching on, so it says nothing about whether the loader has connected;
// linked tells that.
bool VORNUiExt::loaded() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

// m_loaderClient keeps its value until removaAll, so the server's state and client count are asked
// as well.
bool VORNUiExt::linked() const
{
    return m_server && m_server->isListening() && m_server->clientCount() > 0 && m_loaderClient != 0;
}

bool VORNUiExt::ui_load(const QString& ui_file)
{
    return ui_load(ui_file, QString());
}

// The old link goes down before the checks, so a call that fails on a missing file still ends it.
// The previous process is not killed here; if a new one replaces it, ui_finished deletes the old
// object when it ends.
bool VORNUiExt::ui_load(const QString& ui_file, const QString& ui_wflags)
{
    // startServer builds the server's object name from this one, giving "ui_msr_pipe".
    setObjectName(QStringLiteral("ui_msr"));
    removaAll();
    if (!QFileInfo(ui_file).isFile()) {
        report(__LINE__, tr("не найден ui файл %1").arg(ui_file), -1);
        return false;
    }
    const QString loader = QCoreApplication::applicationDirPath() + QLatin1String("/VornUi");
    if (!QFileInfo::exists(loader)) {
        report(__LINE__, tr("не найден загрузчик %1").arg(loader), -1);
        return false;
    }
    if (!startServer())
        return false;
    m_pingTimer = new QTimer(this);
    connect(m_pingTimer, &QTimer::timeout, this, &VORNUiExt::sl_TimerWD);
    // With a ping time below 1 the timer exists but does not run. The time is read at loading, so
    // a later change of ping_time counts from the next ui_load.
    if (m_pingTime >= 1)
        m_pingTimer->start(m_pingTime);
    // Kept beyond the life of the link, because ui_auto_load starts the same form with them again.
    m_formFile = ui_file;
    m_flagsText = ui_wflags;
    const QStringList arguments = loaderArguments(m_server->serverName());

    auto* process = new QProcess(this);
    // The loader's error output arrives together with its standard output.
    process->setProcessChannelMode(QProcess::MergedChannels);
    connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), this, &VORNUiExt::ui_finished);
    connect(process, &QProcess::readyReadStandardOutput, this, &VORNUiExt::readyReadStandardOutput);
    connect(process, &QProcess::readyReadStandardError, this, &VORNUiExt::readyReadStandardError);
    connect(process, &QProcess::errorOccurred, this, &VORNUiExt::ui_error);
    // Both are set before start(), which may already report an error; ui_error ignores a sender
    // that is not m_lastStarted.
    m_process = process;
    m_lastStarted = process;
    const QString shown = traceLog() ? loader : QFileInfo(loader).fileName();
    report(__LINE__, tr("Запустить загрузщик:\n%1").arg(shown + QLatin1Char(' ') + arguments.join(QLatin1Char(' '))),
           traceLog() ? 0 : 1);
    process->start(loader, arguments, QIODevice::ReadWrite);
    // Uses the local pointer because ui_error may have cleared m_process by now. The object itself
    // is still there, as releaseProcess only schedules its deletion.
    return process->waitForStarted(kStartWaitMs);
}

// The socket stays the user's own: only the loader connects to it.
bool VORNUiExt::startServer()
{
    m_server = new VORNLocalServer(this, engine());
    m_server->setWorldAccess(false);
    m_server->setObjectName(objectName() + QLatin1String("_pipe"));
    m_server->setTraceLog(traceLog());
    m_server->setMaxPendingConnections(1);
    connect(m_server, &VORNLocalServer::connected, this, &VORNUiExt::connected);
    if (!m_server->serverStart(QString())) {
        report(__LINE__, tr("не удалось открыть именованный канал"), -1);
        removaAll();
        return false;
    }
    connect(m_server, &VORNLocalServer::readyRead, this, &VORNUiExt::mess_in);
    return true;
}

// The flags go as an unsigned decimal number, so a set top bit gives no minus sign. "Tool |
// WindowStaysOnTopHint" is 0x4000b and is passed as 262155.
QStringList VORNUiExt::loaderArguments(const QString& serverName) const
{
    const int flags = m_flagsText.isEmpty() ? 0 : VornUiWindowFlags::parse(m_flagsText);
    return {QStringLiteral("-ui"), m_formFile, QStringLiteral("-p"), serverName, QStringLiteral("-ws"),
            QString::number(uint(flags)), QStringLiteral("-ms"), QString::number(m_pingTime)};
}

// Without a link the command is dropped silently, before its type is looked at.
void VORNUiExt::send(const QVariant& var)
{
    if (!linked())
        return;
    if (var.userType() != QMetaType::QVariantMap) {
        VornArgumentRefusal(engine()).wrongType(tr("поддерживаются только нативные объекты JS"));
        return;
    }
    // When a script calls this method directly, var has already been through the engine's
    // conversion, so the original argument is taken from the context and converted anew. The check
    // of thisObject keeps a C++ call made during some other script call from picking up that
    // call's argument.
    QScriptContext* context = engine() ? engine()->currentContext() : nullptr;
    const bool fromScript = context && context->thisObject().toQObject() == this && context->argumentCount() > 0
        && context->argument(0).isObject();
    const QVariant command = fromScript ? VornUiCommandValue::fromScript(context->argument(0)) : var;
    m_server->sendClient(command, QVariant(quint64(m_loaderClient)));
}

// Unlike removaAll, this sends no "END" and keeps the server object and the ping timer.
void VORNUiExt::stop()
{
    if (linked())
        m_server->serverStop();
}

// A client that is not the loader this driver started, under this user, is
// closed before it hears anything.
void VORNUiExt::connected(quintptr descriptor)
{
    if (!m_server)
        return;
    // A second client is refused even if it comes from the loader. The test for m_process must
    // stand before processId() is asked of it.
    if (m_loaderClient != 0 || !m_process
        || !VornPeerCredentials::of(qintptr(descriptor)).is(m_process->processId(), uint(::getuid()))) {
        report(__LINE__, tr("отклонено подключение чужого процесса к %1").arg(m_server->serverName()), 0);
        m_server->removeClient(descriptor);
        return;
    }
    m_loaderClient = descriptor;
    QObject* owner = parent();
    const QVariantMap greeting {{QStringLiteral("brand"), QStringLiteral("Vorn")},
                                {QStringLiteral("qt"), QStringLiteral("5158")},
                                {QStringLiteral("postName"), owner ? owner->objectName() : QString()}};
    m_server->sendClient(QVariantMap {{QStringLiteral("$cn"), greeting}}, QVariant(quint64(descriptor)));
}

bool VORNUiExt::fromLoader(quintptr descriptor) const
{
    return m_loaderClient != 0 && descriptor == m_loaderClient;
}

// Maps reach the script unchanged and texts go to handleText. A value of another type is only
// logged, in its debug form.
void VORNUiExt::mess_in(const QVariant& var, quintptr socketDescriptor)
{
    if (!fromLoader(socketDescriptor) || !var.isValid())
        return;
    if (var.userType() == QMetaType::QVariantMap) {
        emit resv(var);
        return;
    }
    if (var.userType() == QMetaType::QString) {
        handleText(var.toString(), socketDescriptor);
        return;
    }
    QString text;
    QDebug(&text) << var;
    report(__LINE__, text, -1);
}

void VORNUiExt::handleText(const QString& text, quintptr descriptor)
{
    if (text == QLatin1String("INIT")) {
        report(__LINE__, tr("%1: форма загружена").arg(text), 1);
        QObject* server = Plugin_base::findServer();
        // The loader is told whether to trace and at which threshold: with logTrsh 3 the answer is
        // "T_ON 3", and without a server object "T_ON 0".
        const QString answer = traceLog()
            ? QStringLiteral("T_ON %1").arg(server ? server->property("logTrsh").toInt() : 0)
            : QStringLiteral("T_OFF 0");
        m_server->sendClient(answer, QVariant(quint64(descriptor)));
        emit resv(text);
    } else if (text == QLatin1String("FIN")) {
        // The link is down before the script hears "FIN", so a handler that calls ui_load at once
        // does not have its new link torn down afterwards.
        removaAll();
        emit resv(text);
    } else {
        // The count of web views follows "INIT" on every start: no error.
        const int level = text.startsWith(QLatin1String("allViews: ")) ? 1 : -1;
        report(__LINE__, tr("пришло сообщение: %1").arg(QLatin1Char('[') + text + QLatin1Char(']')), level);
    }
}

void VORNUiExt::sl_TimerWD()
{
    if (linked())
        m_server->sendClient(QStringLiteral("PING"), QVariant(quint64(m_loaderClient)));
}

// Relies on sender(), so it has a meaning only inside a slot that a process signal has called.
bool VORNUiExt::currentProcess() const
{
    return sender() == m_lastStarted;
}

// Deletion is deferred because this runs inside slots called by the process's own signals.
void VORNUiExt::releaseProcess()
{
    if (m_process)
        m_process->deleteLater();
    m_process = nullptr;
}

// After a crash ui_error comes first and clears m_process but not m_lastStarted, so this slot
// still knows the process as current and can schedule the restart. A loader that failed to start
// emits no finished signal and so is not restarted.
void VORNUiExt::ui_finished(int, QProcess::ExitStatus)
{
    if (!currentProcess()) {
        sender()->deleteLater();
        return;
    }
    removaAll();
    releaseProcess();
    m_lastStarted = nullptr;
    if (m_autoLoad)
        QTimer::singleShot(kRestartMs, this, &VORNUiExt::ui_auto_load);
    // The message shows the bare file name: "/a/form.ui" gives "form.ui", and a name without a
    // slash stays whole, as -1 + 1 is 0.
    report(__LINE__,
           tr("процесс %1 завершен. Автозагрузка %2")
               .arg(m_formFile.mid(m_formFile.lastIndexOf(QLatin1Char('/')) + 1),
                    m_autoLoad ? tr("включена") : tr("выключена")),
           0);
}

// Errors of a replaced loader are ignored, so they cannot close the link of its successor.
void VORNUiExt::ui_error(QProcess::ProcessError proc_err)
{
    if (!currentProcess())
        return;
    removaAll();
    releaseProcess();
    report(__LINE__, tr("ошибка запуска: %1").arg(processErrorText(proc_err)), -1);
}

void VORNUiExt::ui_auto_load()
{
    if (!m_formFile.isEmpty())
        ui_load(m_formFile, m_flagsText);
}

// May be called repeatedly or with nothing open. It does not touch the process: a linked loader
// only gets "END".
void VORNUiExt::removaAll()
{
    if (m_server) {
        // "END" has to go out before serverStop, while there is still a link to send it over.
        if (linked())
            m_server->sendClient(QStringLiteral("END"), QVariant(quint64(m_loaderClient)));
        m_server->serverStop();
        // Deferred, since a "FIN" brings us here from inside the server's own readyRead signal.
        m_server->deleteLater();
        m_server = nullptr;
    }
    m_loaderClient = 0;
    if (m_pingTimer) {
        m_pingTimer->stop();
        m_pingTimer->deleteLater();
        m_pingTimer = nullptr;
    }
}

// Writes the bytes twice: escaped and complete to the error log, and as UTF-8 text through report.
// The text ends at the first zero byte, so "ab", a zero and "cd" are reported as "ab".
void VORNUiExt::logOutput(const QByteArray& bytes, const char* slot, int level, bool leadingBreak)
{
    QString printed;
    QDebug(&printed) << bytes;
    qCritical("%s %s:%d ~~~~ %s()\t%s",
              qPrintable(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-hh:mm:ss.zzz"))),
              "vornuiext.cpp", __LINE__, slot, qPrintable(printed));
    const QString text = QString::fromUtf8(bytes.constData(), int(qstrnlen(bytes.constData(), uint(bytes.size()))));
    report(__LINE__, leadingBreak ? QLatin1Char('\n') + text : text, level);
}

void VORNUiExt::readyReadStandardOutput()
{
    // Reads from the sender and not from m_process, so the last output of a replaced loader is
    // still taken from the right process.
    if (auto* process = qobject_cast<QProcess*>(sender()))
        logOutput(process->readAllStandardOutput(), "readyReadStandardOutput", 0, true);
}

void VORNUiExt::readyReadStandardError()
{
    if (auto* process = qobject_cast<QProcess*>(sender()))
        logOutput(process->readAllStandardError(), "readyReadStandardError", -1, false);
}

int VORNUiExt::key(const QString& sKey)
{
    return VornUiKeys::code(sKey);
}

QString VORNUiExt::key(int iKey)
{
    return VornUiKeys::name(iKey);
}

// An object that is no widget, a point outside the screens and a number out of range fall back to
// the primary screen. With two screens, 1 is the second and 2 gives the primary. Without a screen
// the result is a null rectangle.
QRect VORNUiExt::availableGeometry(QScriptValue where)
{
    const VornScreenChoice choice(where);
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* screen = nullptr;
    switch (choice.kind()) {
    case VornScreenChoice::Kind::Object:
        if (const QWidget* widget = qobject_cast<QWidget*>(choice.object()))
            screen = widget->screen();
        break;
    case VornScreenChoice::Kind::Point:
        screen = QGuiApplication::screenAt(choice.point());
        break;
    case VornScreenChoice::Kind::Number:
        screen = choice.number() >= 0 && choice.number() < screens.size() ? screens.at(choice.number()) : nullptr;
        break;
    case VornScreenChoice::Kind::Primary:
        break;
    }
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

int VORNUiExt::numScreens()
{
    return QGuiApplication::screens().size();
}

int VORNUiExt::screenCount()
{
    return numScreens();
}

// An index into the same list that availableGeometry uses for numbers, or -1 when there is no
// screen.
int VORNUiExt::primaryScreen()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    return screens.indexOf(QGuiApplication::primaryScreen());
}
