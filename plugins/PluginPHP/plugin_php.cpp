/*
 * Runs PHP pages for request handler scripts without holding up the host's thread. run() makes a
 * request record and either starts its child processes or leaves it in m_requests until
 * admitWaiting() finds a place. From there the children's signals and one timer drive it: a
 * request is taken out of m_requests first and answered after, which keeps it from being answered
 * twice. Answers go through answerWith() and finish() to the connection or the script's callback.
 * m_output, m_postFile and m_environment hold one request's data at a time, so whatever must last
 * until the answer belongs in the record.
 */
#include "plugin_php.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QScriptEngine>

#include "vorncgianswer.h"
#include "vornphpinterpreter.h"
#include "vornvaluenesting.h"

namespace {

// The program that copies a request's body file into the interpreter.
const QString kFeeder = QStringLiteral("/bin/cat");
// Any limit of this or less is taken for the default: a page gets at least
// a second.
constexpr int kSmallestTimeout = 1000;
// In milliseconds, and the same number m_timeout starts with in the class: change both together,
// or a timeout never set and one set too small would differ.
constexpr int kDefaultTimeout = 30000;

const char kRunCall[] = "pluginPHP.run('fullPathToPhpFile.php', http, post);";
const char kRunTmplCall[] = "pluginPHP.run_tmpl('fullPathToPhpFile.php', http, post, func);";
const QByteArray kTimeoutOutput("Status: 408 Request Timeout\r\nContent-type: text/html\r\n\r\n408 Request Timeout\r\n");
const QByteArray kCrashOutput("Status: 500 Internal Server Error\r\nContent-type: text/html\r\n\r\n");
const QByteArray kOversizeOutput("Status: 502 Bad Gateway\r\nContent-type: text/html\r\n\r\n502 Bad Gateway\r\n");
const QByteArray kBusyOutput("Status: 503 Service Unavailable\r\nContent-type: text/html\r\n\r\n"
                             "503 Service Unavailable\r\n");

// The object a script value wraps, or holds as a variant.
QObject* objectOf(const QScriptValue& value)
{
    // A wrapper whose QObject has been deleted still counts as a QObject value but yields null
    // here. Callers rely on that to notice that the connection or post is gone.
    if (value.isQObject())
        return value.toQObject();
    const QVariant variant = VornValueNesting::shallowVariant(value);
    return variant.canConvert<QObject*>() ? variant.value<QObject*>() : nullptr;
}

QString errorWord(QProcess::ProcessError error)
{
    switch (error) {
    case QProcess::FailedToStart: return QStringLiteral("file not found");
    case QProcess::Crashed: return QStringLiteral("Crashed");
    case QProcess::Timedout: return QStringLiteral("Timedout");
    case QProcess::ReadError: return QStringLiteral("ReadError");
    case QProcess::WriteError: return QStringLiteral("WriteError");
    default: return QStringLiteral("UnknownError");
    }
}

// The log shows which credentials a page was given, never their secret.
QString masked(const QString& entry)
{
    static const QString password = QStringLiteral("PHP_AUTH_PW=");
    static const QString authorization = QStringLiteral("Authorization=");
    if (entry.startsWith(password))
        return password + QStringLiteral("***");
    if (entry.startsWith(authorization, Qt::CaseInsensitive)) {
        // The name keeps the case it came in and the scheme stays readable: "Authorization=Basic
        // abc" becomes "Authorization=Basic ***".
        const QString scheme = entry.mid(authorization.size()).section(QLatin1Char(' '), 0, 0);
        return entry.left(authorization.size()) + scheme + QStringLiteral(" ***");
    }
    return entry;
}

} // namespace

Plugin_PHP::Plugin_PHP(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
    , m_workingDirectory(QCoreApplication::applicationDirPath())
{
    setObjectName(QStringLiteral("plugin_PHP"));
    // Queued signals and slots can carry these types only once they are registered under the names
    // used in the signatures.
    qRegisterMetaType<QProcess::ExitStatus>("QProcess::ExitStatus");
    qRegisterMetaType<QProcess::ProcessError>("QProcess::ProcessError");
    qRegisterMetaType<QProcess::ProcessState>("QProcess::ProcessState");
    // One shot at a time: scheduleCheck() sets it anew for whichever request is due next, so there
    // is no steady tick while nothing runs.
    m_checkTimer.setSingleShot(true);
    connect(&m_checkTimer, &QTimer::timeout, this, &Plugin_PHP::checkProcs);
}

// Requests still running are let go unanswered; their processes, children
// of this object, end with it.
Plugin_PHP::~Plugin_PHP() = default;

bool Plugin_PHP::logs(int level) const
{
    // Negative levels pass whatever the threshold is. Others need a server: with its logTrsh at 3,
    // logs(3) is true and logs(4) false, and without a server both are false.
    if (level < 0)
        return true;
    const QObject* server = findServer();
    return server && level <= server->property("logTrsh").toInt();
}

void Plugin_PHP::setTimeout(int ms)
{
    // The bound itself falls to the default: 1000 gives 30000, while 1001 is kept as 1001. Zero
    // and negative values give 30000 too, so a request cannot be left without a limit.
    m_timeout = ms <= kSmallestTimeout ? kDefaultTimeout : ms;
}

void Plugin_PHP::setChildLimit(int limit)
{
    m_childLimit = limit < 1 ? s_defaultChildLimit : limit;
    // A raised limit lets waiting requests start now instead of at the next child's end. A lowered
    // one ends no running child; new starts just wait until the count has dropped below it.
    admitWaiting();
}

void Plugin_PHP::setMaxAnswerBytes(int bytes)
{
    // Requests already running are measured against the new bound at their next read. Zero or less
    // gives the default of 64 << 20, that is 67108864 bytes.
    m_maxAnswerBytes = bytes < 1 ? s_defaultMaxAnswerBytes : bytes;
}

void Plugin_PHP::_php_init(const QString& name)
{
    const QString path = VornPhpInterpreter::absolutePath(name);
    // A wrong path changes nothing: the interpreter set before, if there was one, stays in use.
    if (!QFileInfo(path).isFile()) {
        PLUGIN_MSG(tr("не найден обработчик %1").arg(path), LogError);
        return;
    }
    // Cleared before the path changes, so that the old version is not shown beside the new path.
    // When the query below finds no version the path stays set, and run() will still use it.
    m_version.clear();
    m_cgiPath = path;
    m_workingDirectory = VornPhpInterpreter::absoluteDir(path);
    QString pathText;
    const bool pathSet = VornPhpInterpreter::putOnPath(m_workingDirectory, &pathText);
    m_version = VornPhpInterpreter::queryVersion(path, this);
    if (!m_version.isEmpty())
        PLUGIN_MSG(tr("php-cgi v.%1 найден: %2").arg(m_version, path), LogWarning);
    else
        PLUGIN_MSG(tr("не определена версия обработчика"), LogError);
    if (traceLog())
        PLUGIN_MSG(tr("%1 переменная PATH=%2").arg(pathSet ? tr("установлена") : tr("не установлена"), pathText),
                   pathSet ? 1 : -1);
}

bool Plugin_PHP::refuseUsage(const char* call)
{
    // The result is false in every case, so that a caller can log and refuse in one return
    // statement.
    PLUGIN_MSG(tr("неправильная попытка запуска. Правильный вызов %1").arg(QLatin1String(call)), LogFailure);
    return false;
}

bool Plugin_PHP::refuseMissingMethod(const char* method)
{
    PLUGIN_MSG(tr("не найден метод %1").arg(QLatin1String(method)), LogFailure);
    return refuseUsage(kRunCall);
}

bool Plugin_PHP::run(QString fileName, QScriptValue _http, QScriptValue _post)
{
    // An invalid script value is not a function, so finish() will send the answer to the
    // connection itself.
    return run(fileName, _http, _post, QScriptValue());
}

bool Plugin_PHP::run_tmpl(QString fileName, QScriptValue _http, QScriptValue _post, QScriptValue _func)
{
    // This check is the whole difference from run() with four arguments, which takes a value that
    // is no function as if no callback had been given.
    if (!_func.isFunction())
        return refuseUsage(kRunTmplCall);
    return run(fileName, _http, _post, _func);
}

bool Plugin_PHP::run(QString fileName, QScriptValue _http, QScriptValue _post, QScriptValue _func)
{
    // Expired requests are answered and waiting ones admitted before this one is looked at. A
    // place still free further down therefore means that nobody was waiting, and a new request
    // cannot overtake an older one.
    checkProcs();
    if (!objectOf(_http) || !objectOf(_post))
        return refuseUsage(kRunCall);
    // A path that was never set is empty and is refused here as well.
    if (!QFileInfo(m_cgiPath).isFile()) {
        PLUGIN_MSG(tr("не найден обработчик PHP %2").arg(m_cgiPath), LogFailure);
        return false;
    }
    m_output.clear();
    QObject* connection = objectOf(_http);
    QStringList environment;
    // Called directly because the list is needed at once. The call fails when the connection has
    // no method with this name and these argument types.
    if (!QMetaObject::invokeMethod(connection, "cgiEnvironment", Qt::DirectConnection,
                                   Q_RETURN_ARG(QStringList, environment), Q_ARG(QString, fileName)))
        return refuseMissingMethod("cgiEnvironment");
    m_environment = environment;
    if (traceLog() && logs(4))
        PLUGIN_MSG(QStringLiteral("PHP CGI Environment:\n") + maskedEnvironment(), LogDetail);
    // Emptied first, so that a refusal on the next lines does not leave the previous request's
    // file in the phpTmpPostFile property.
    m_postFile.clear();
    QString bodyFile;
    if (!QMetaObject::invokeMethod(connection, "phpTmpPostFile", Qt::DirectConnection, Q_RETURN_ARG(QString, bodyFile)))
        return refuseMissingMethod("phpTmpPostFile");
    m_postFile = bodyFile;
    // Queued, so the connection's method does not run before control is back in the event loop. It
    // is asked for only when a callback will take the answer.
    if (_func.isFunction() && !QMetaObject::invokeMethod(connection, "cgi_proc", Qt::QueuedConnection))
        return refuseMissingMethod("cgi_proc");

    // The record has its own environment and body file, since the next run() overwrites
    // m_environment and m_postFile while this page may still be running or waiting.
    auto request = std::make_unique<VornCgiRequest>();
    request->http = _http;
    request->post = _post;
    request->func = _func;
    request->page = fileName;
    request->bodyFile = bodyFile;
    request->environment = environment;
    request->clock.start();
    // With a limit of 16 and 16 children running, the next request is only appended; its clock
    // already runs, so its wait is bounded too. If a start is refused here, the record is dropped
    // and false tells the script that no answer will come from this object.
    if (m_requests.childCount() < m_childLimit) {
        if (!startProcesses(*request))
            return false;
    } else if (logs(3)) {
        PLUGIN_MSG(tr("ждет свободного процесса: %1, заняты все %2").arg(fileName).arg(m_childLimit), LogDebug);
    }
    // The list owns the record from here on; take() passes it to whoever answers it.
    m_requests.append(std::move(request));
    scheduleCheck();
    // The number logged counts the waiting requests together with the running ones.
    if (logs(3))
        PLUGIN_MSG(traceLog() ? tr("кол-во процессов: %1%2").arg(m_requests.size()).arg(tr(",  файл: %1").arg(fileName))
                              : tr("кол-во процессов: %1").arg(m_requests.size()),
                   LogDebug);
    return true;
}

QString Plugin_PHP::maskedEnvironment() const
{
    QStringList lines;
    for (const QString& entry : m_environment)
        lines << masked(entry);
    return lines.join(QLatin1Char('\n'));
}

// The output is read as it comes, so that its size is known before the
// host holds more of it than `maxAnswerBytes`.
VornCgiChild* Plugin_PHP::newInterpreter(const QStringList& environment)
{
    auto* interpreter = new VornCgiChild(this);
    // What the page writes to its error stream arrives within its output, and so counts towards
    // the size bound and can reach the client.
    interpreter->setProcessChannelMode(QProcess::MergedChannels);
    connect(interpreter, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, &Plugin_PHP::proc_finished);
    connect(interpreter, &QProcess::errorOccurred, this, &Plugin_PHP::proc_error);
    connect(interpreter, &QProcess::readyReadStandardOutput, this, [this, interpreter] { readOutput(interpreter); });
    // The page sees this list in place of the host's own environment.
    interpreter->setEnvironment(environment);
    return interpreter;
}

// The time limit of a request that has waited for its child starts again
// with the child.
bool Plugin_PHP::startProcesses(VornCgiRequest& request)
{
    // Checked before the stage changes or a child is made, so a false return leaves nothing to
    // undo. run() then refuses the call, while admitWaiting() answers with 500.
    if (!request.bodyFile.isEmpty() && !QFileInfo::exists(kFeeder)) {
        PLUGIN_MSG(tr("не найден обработчик POST запросов %1").arg(kFeeder), LogFailure);
        return false;
    }
    request.stage = VornCgiRequest::Stage::Running;
    request.clock.start();
    request.interpreter = newInterpreter(request.environment);
    if (request.bodyFile.isEmpty()) {
        startInterpreter(*request.interpreter);
        return true;
    }
    if (!QFileInfo::exists(request.bodyFile)) {
        // A page must not answer as if the request had sent no body.
        PLUGIN_MSG(tr("не найден POST файл %1").arg(request.bodyFile), LogFailure);
        // Queued because run() appends the request only after this function returns: called at
        // once, proc_final() would not find it, and the request would stay unanswered until its
        // timeout. The interpreter was not started and has no output, so the crash exit given here
        // ends in the 500 answer.
        QMetaObject::invokeMethod(
            this, [this, interpreter = request.interpreter] { proc_final(interpreter, -1, QProcess::CrashExit); },
            Qt::QueuedConnection);
        return true;
    }
    startFeeder(request);
    return true;
}

// A request without a body gives the page an input at its end at once.
void Plugin_PHP::startInterpreter(VornCgiChild& interpreter)
{
    interpreter.begin(m_cgiPath);
}

// The feeder is not waited for: the host's thread goes on serving while the
// body flows through the pipe, and its verdict comes back as a signal.
void Plugin_PHP::startFeeder(VornCgiRequest& request)
{
    auto* feeder = new QProcess(this);
    request.feeder = feeder;
    connect(feeder, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this, feeder](int code, QProcess::ExitStatus status) {
                // A feeder that was killed, or that ended with a code other than 0, may have
                // passed on only part of the body.
                feederEnded(feeder, status == QProcess::NormalExit && code == 0);
            });
    connect(feeder, &QProcess::errorOccurred, this, [this, feeder](QProcess::ProcessError error) {
        // A process that fails to start emits no finished signal, so this is its only notice. A
        // crash also emits finished and is left to the handler above, or it would be reported
        // twice.
        if (error == QProcess::FailedToStart)
            feederEnded(feeder, false);
    });
    // Joins the feeder's output to the interpreter's input, and has to be set before the feeder
    // starts. The body goes from one child to the other without passing through the host.
    feeder->setStandardOutputProcess(request.interpreter);
    feeder->start(kFeeder, {request.bodyFile}, QIODevice::ReadOnly);
    feeder->closeWriteChannel();
    startInterpreter(*request.interpreter);
}

// The request that has waited longest gets the place of a child that ended;
// one whose client has gone meanwhile is dropped without starting a child.
// The check comes again when the oldest request left is due, or not at all.
void Plugin_PHP::admitWaiting()
{
    // Every turn either starts the request or takes it out, so the loop comes to an end. The next
    // one is looked up afresh each time, because an answer may run a script callback that calls
    // run() and changes the list.
    while (m_requests.childCount() < m_childLimit) {
        VornCgiRequest* next = m_requests.firstWaiting();
        if (!next)
            break;
        if (!objectOf(next->http)) {
            const auto gone = m_requests.take(next);
            if (logs(2))
                PLUGIN_MSG(tr("соединение закрыто до запуска страницы %1").arg(gone->page), LogInfo);
            continue;
        }
        if (!startProcesses(*next)) {
            const auto failed = m_requests.take(next);
            answerWith(*failed, kCrashOutput);
        }
    }
    stopCheckWhenIdle();
    scheduleCheck();
}

void Plugin_PHP::feederEnded(QProcess* feeder, bool whole)
{
    VornCgiRequest* request = m_requests.findByFeeder(feeder);
    // The request was answered already, by timeout or for its size for instance, and just the
    // process object is left to release.
    if (!request) {
        feeder->deleteLater();
        return;
    }
    if (whole) {
        feeder->deleteLater();
        // The interpreter ended first and proc_final() left its result in the record, so the
        // answer is given here. If the interpreter still runs, nothing is due yet and proc_final()
        // will answer.
        if (request->stage == VornCgiRequest::Stage::InterpreterEnded) {
            const auto taken = m_requests.take(request);
            answer(*taken, taken->exitCode, taken->exitStatus);
            admitWaiting();
        }
        return;
    }
    PLUGIN_MSG(tr("%1: ошибка запуска: %2")
                   .arg(kFeeder, feeder->errorString() + QLatin1Char(' ')
                                     + QString::fromLocal8Bit(feeder->readAllStandardError()).trimmed()),
               LogFailure);
    // The page may have worked on a cut body, so whatever it printed is dropped for the 500
    // answer. Once the request is taken, the signal of the killed interpreter finds no request and
    // merely releases the process object.
    const auto taken = m_requests.take(request);
    answerWith(*taken, kCrashOutput);
    endProcesses(*taken);
    feeder->deleteLater();
    admitWaiting();
}

void Plugin_PHP::readOutput(QProcess* process)
{
    VornCgiRequest* request = m_requests.findByInterpreter(process);
    if (!request)
        return;
    request->output += process->readAllStandardOutput();
    // An output of exactly m_maxAnswerBytes still passes. The call takes the request out and
    // destroys it, so `request` must not be used after it.
    if (request->output.size() > m_maxAnswerBytes)
        refuseOversize(request);
}

// The output is held whole until it is answered: past the bound the page is
// given up, so that no page makes the host hold what it likes.
void Plugin_PHP::refuseOversize(VornCgiRequest* request)
{
    const auto taken = m_requests.take(request);
    PLUGIN_MSG(tr("ответ страницы %1 больше %2 байт: обработка прекращена").arg(taken->page).arg(m_maxAnswerBytes), LogError);
    taken->output.clear();
    endProcesses(*taken);
    answerWith(*taken, kOversizeOutput);
    admitWaiting();
}

void Plugin_PHP::stopCheckWhenIdle()
{
    if (m_requests.isEmpty())
        m_checkTimer.stop();
}

void Plugin_PHP::proc_finished(int exitCode, QProcess::ExitStatus exitStatus)
{
    // The slot learns which child ended from sender(), so it has to be reached by a direct signal;
    // with no sender proc_final() does nothing.
    proc_final(qobject_cast<QProcess*>(sender()), exitCode, exitStatus);
}

void Plugin_PHP::proc_error(QProcess::ProcessError proc_err)
{
    PLUGIN_MSG(tr("ошибка запуска %1").arg(errorWord(proc_err)), LogFailure);
    // Any process error is handled as a crash, not just a failed start, after which no finished
    // signal would come. -1 stands in for the exit code that is not known here.
    proc_final(qobject_cast<QProcess*>(sender()), -1, QProcess::CrashExit);
}

void Plugin_PHP::proc_final(QProcess* process, int exitCode, QProcess::ExitStatus exitStatus)
{
    if (!process)
        return;
    VornCgiRequest* request = m_requests.findByInterpreter(process);
    // Its request was answered when it was given up (timed out, too large,
    // its feeder failed) or when it crashed, which ends it twice.
    if (!request) {
        process->deleteLater();
        return;
    }
    // The last bytes may still be unread when the process ends. They have not passed readOutput(),
    // which is why the size is checked once more below.
    request->output += process->readAllStandardOutput();
    const QByteArray errors = process->readAllStandardError();
    // The page is over: what it left running goes before its answer.
    request->interpreter->endGroup();
    process->deleteLater();
    if (request->output.size() > m_maxAnswerBytes) {
        refuseOversize(request);
        return;
    }
    if (exitStatus == QProcess::CrashExit)
        request->output = crashOutput(*request, request->output, errors);
    // The interpreter is done but it is not yet known whether it was given the whole body. The
    // result is kept in the record, and feederEnded() answers with it or with 500.
    if (request->feederRunning()) {
        request->stage = VornCgiRequest::Stage::InterpreterEnded;
        request->exitCode = exitCode;
        request->exitStatus = exitStatus;
        return;
    }
    // Taken before admitWaiting(), so that the request no longer holds a place when the next one
    // asks for it.
    const auto taken = m_requests.take(request);
    answer(*taken, exitCode, exitStatus);
    admitWaiting();
}

QByteArray Plugin_PHP::crashOutput(const VornCgiRequest& request, const QByteArray& output, const QByteArray& errors)
{
    // All four places are filled by a single arg() call, so that a "%1" within the page's output
    // is not itself taken for a place to fill.
    const QString failed = tr("ошибка обработки файла: %1 Интерпретатор вернул %2%3%4");
    if (!output.isEmpty()) {
        if (traceLog())
            PLUGIN_MSG(failed.arg(request.page, QStringLiteral("stdOut"), QStringLiteral("\r\n"), QString::fromUtf8(output)), LogInfo);
        // What the page wrote before it crashed is kept. If its head is complete it can still be
        // answered; without the blank line that ends the head, VornCgiAnswer::read makes it a 500.
        return output;
    }
    if (!errors.isEmpty()) {
        if (traceLog())
            PLUGIN_MSG(failed.arg(request.page, QStringLiteral("errOut"), QStringLiteral("\r\n"), QString::fromUtf8(errors)), LogInfo);
        return errors;
    }
    if (traceLog())
        PLUGIN_MSG(failed.arg(request.page, tr("пустую строку"), QString(), QString()), LogInfo);
    return kCrashOutput;
}

void Plugin_PHP::answer(VornCgiRequest& request, int exitCode, QProcess::ExitStatus exitStatus)
{
    // Other requests may have set this since. Set again, it lets a callback that reads
    // phpTmpPostFile see the file of the request being answered.
    m_postFile = request.bodyFile;
    // Counted from the start of the child, without the time spent waiting for a place.
    const qint64 elapsed = request.clock.elapsed();
    if (traceLog())
        PLUGIN_MSG(tr("закончена обработка %1. Время выполнения: %2 мс, %3 %4")
                       .arg(request.page, QString::number(elapsed), QStringLiteral(" exitCode:%1,").arg(exitCode),
                            QStringLiteral(" exitStatus:%1%2")
                                .arg(int(exitStatus))
                                .arg(m_postFile.isEmpty() ? QString() : QStringLiteral(", POST file: %1").arg(m_postFile))),
                   LogInfo);
    else if (logs(3))
        PLUGIN_MSG(tr("закончено %1 ms").arg(elapsed), LogDebug);
    answerWith(request, request.output);
}

// The output is let go once answered: a large one is not held until the
// next page.
void Plugin_PHP::answerWith(VornCgiRequest& request, const QByteArray& output)
{
    // Has to come before the clear below: answer() passes request.output itself as `output`, which
    // would then be empty. The two arrays share their bytes, so a large output is not copied.
    m_output = output;
    request.output.clear();
    finish(request.http, request.post, request.func, request.page);
    m_output.clear();
}

void Plugin_PHP::checkProcs()
{
    // run() calls this function too; the sender tells a real timer shot from such a call.
    if (traceLog() && sender() == &m_checkTimer && logs(5))
        PLUGIN_MSG(tr("таймаут ожидания. Выгрузить процесс php-cgi"), LogVerbose);
    // All expired requests leave the list before the first is answered. A callback that calls
    // run() gets back into this function and then cannot meet them again.
    for (const auto& request : m_requests.takeExpired(m_timeout)) {
        m_postFile = request->bodyFile;
        const bool waited = request->stage == VornCgiRequest::Stage::Waiting;
        PLUGIN_MSG((waited ? tr("не дождалась свободного процесса страница %1: %2 ms")
                           : tr("прекращена обработка файла %1: Выполнялся %2 ms"))
                       .arg(request->page)
                       .arg(request->clock.elapsed()),
                   LogError);
        // The body file is removed here for requests that ran out of time; the other ways of
        // ending a request leave it in place.
        dropBodyFile(request->bodyFile);
        // A request that did not get a child is told 503, one whose page ran too long 408. The
        // first has no processes, and endProcesses() passes over them.
        answerWith(*request, waited ? kBusyOutput : kTimeoutOutput);
        endProcesses(*request);
    }
    admitWaiting();
}

// Every request over its limit is answered: while requests remain the check
// comes again when the oldest of them is due, since a single shot that
// fires a little early would otherwise leave it waiting for the next run.
void Plugin_PHP::scheduleCheck()
{
    const qint64 due = m_requests.msUntilExpiry(m_timeout);
    // Starting the timer again replaces the shot already set. A due time of 0 fires on the next
    // pass of the event loop, and a negative one means there is nothing to wait for.
    if (due >= 0)
        m_checkTimer.start(int(due));
}

void Plugin_PHP::dropBodyFile(const QString& file)
{
    // With trace logging on, the file stays on disk.
    if (file.isEmpty() || traceLog() || !QFileInfo::exists(file))
        return;
    if (!QFile::remove(file))
        PLUGIN_MSG(tr("не удален временный файл %1").arg(file), LogError);
}

// Killed, not asked to end: a child that ignores SIGTERM would outlive its
// request and run beside the children that take its place; so would what
// its page started.
void Plugin_PHP::endProcesses(VornCgiRequest& request)
{
    // The process objects are not deleted here: their end signals find no request any more, and
    // feederEnded() and proc_final() release them then.
    if (request.feeder)
        request.feeder->kill();
    if (request.interpreter)
        request.interpreter->endGroup();
}

void Plugin_PHP::finish(const QScriptValue& http, const QScriptValue& post, const QScriptValue& func,
                        const QString& page)
{
    // Looked up again, because the script may have let go of the connection or the post while the
    // page ran. Without them there is nobody to answer, and the output is dropped with a log
    // entry.
    QObject* connection = objectOf(http);
    if (!connection) {
        PLUGIN_MSG(tr("потерян %1").arg(QStringLiteral("http")), LogFailure);
        PLUGIN_MSG(tr("проверьте свои js файлы, возможно вы зря выполняете http.dropAlive();  "
                      "/docs/o1_3_object_http.html#dropAlive"),
                   LogError);
        return;
    }
    QObject* postObject = objectOf(post);
    if (!postObject) {
        PLUGIN_MSG(tr("потерян %1").arg(QStringLiteral("post")), LogFailure);
        return;
    }
    const VornCgiAnswer answer = VornCgiAnswer::read(m_output);
    reportHead(answer, page);
    QByteArray body = answer.body;
    // Compressed or binary content would be damaged by being turned into text, so a template is
    // filled in text content alone, and only when the script has switched this on.
    if (m_evalOutputTemplates && !body.isEmpty() && answer.textContent())
        body = templated(postObject, post, body);
    // The callback replaces both calls below: the script has to send the answer itself.
    if (func.isFunction()) {
        callBack(http, func, answer, body);
        return;
    }
    // Queued calls to one object run in the order they were made, so the body is set before the
    // header. If setBody is not found, no header is sent either.
    if (!QMetaObject::invokeMethod(connection, "setBody", Qt::QueuedConnection, Q_ARG(QVariant, QVariant(body)))) {
        PLUGIN_MSG(tr("не найден метод %1").arg(QStringLiteral("setBody")), LogFailure);
        return;
    }
    if (!QMetaObject::invokeMethod(connection, "setHeader", Qt::QueuedConnection,
                                   Q_ARG(QVariant, QVariant(answer.connectionHeader))))
        PLUGIN_MSG(tr("не найден метод %1").arg(QStringLiteral("setHeader")), LogFailure);
}

void Plugin_PHP::reportHead(const VornCgiAnswer& answer, const QString& page)
{
    if (answer.fault == VornCgiAnswer::Fault::BadStatus)
        PLUGIN_MSG(tr("неверный статус в ответе страницы %1").arg(page), LogError);
    if (!traceLog())
        return;
    if (answer.fault == VornCgiAnswer::Fault::NoHead)
        PLUGIN_MSG(QStringLiteral("Status: 500 Internal Server Error"), LogFailure);
    else if (logs(2))
        PLUGIN_MSG(tr("получен заголовок от обработчика") + QStringLiteral(":\r\n") + QString::fromUtf8(answer.header), LogInfo);
    // The kind of content is logged at the finest level, and just when it was the reason to leave
    // the body as it is or is not declared.
    if (!logs(5))
        return;
    switch (answer.content) {
    case VornCgiAnswer::Content::Compressed: PLUGIN_MSG(tr("контент уже сжат"), LogVerbose); break;
    case VornCgiAnswer::Content::NotText: PLUGIN_MSG(tr("это не текстовый контент: %1").arg(answer.notTextLine), LogVerbose); break;
    case VornCgiAnswer::Content::NoContentType: PLUGIN_MSG(tr("Content-type не указан"), LogVerbose); break;
    case VornCgiAnswer::Content::Text: break;
    }
}

QByteArray Plugin_PHP::templated(QObject* post, const QScriptValue& postValue, const QByteArray& body)
{
    QScriptEngine* engine = postValue.engine();
    QString text;
    // On failure the page's body goes out unfilled instead of being lost. The method is called
    // directly since its text is needed for this very answer.
    if (!engine
        || !QMetaObject::invokeMethod(post, "templateProc", Qt::DirectConnection, Q_RETURN_ARG(QString, text),
                                      Q_ARG(QScriptValue, engine->toScriptValue(body)))) {
        PLUGIN_MSG(tr("не найден метод %1").arg(QStringLiteral("templateProc")), LogFailure);
        return body;
    }
    // An unpaired marker throws; left pending, the exception would fail the
    // post's next handler run.
    if (engine->hasUncaughtException()) {
        PLUGIN_MSG(tr("ошибка шаблона в ответе страницы: %1").arg(engine->uncaughtException().toString()), LogFailure);
        engine->clearExceptions();
    }
    return text.toUtf8();
}

void Plugin_PHP::callBack(const QScriptValue& http, const QScriptValue& func, const VornCgiAnswer& answer,
                          const QByteArray& body)
{
    QScriptEngine* engine = func.engine();
    QScriptValue result = engine->newObject();
    const int zero = answer.header.indexOf('\0');
    // The header text ends at its first zero byte: "A", zero, "B" reaches the script as "A".
    result.setProperty(QStringLiteral("header"), QString::fromUtf8(answer.header.left(zero < 0 ? answer.header.size() : zero)));
    // Text is handed over as a string. Other content stays bytes, since decoding an image as
    // UTF-8, for instance, would replace bytes that are not valid there.
    result.setProperty(QStringLiteral("body"), answer.textContent() ? QScriptValue(QString::fromUtf8(body))
                                                                    : engine->toScriptValue(body));
    result.setProperty(QStringLiteral("textContent"), answer.textContent());
    // call() is not a const method, so it needs a copy, which refers to the same function. The
    // script sees `http` as `this` and the object made above as its one argument.
    QScriptValue callback = func;
    const QScriptValue outcome = callback.call(http, QScriptValueList{result});
    // Nothing else would tell that the page was never answered.
    if (engine->hasUncaughtException()) {
        PLUGIN_MSG(tr("ошибка обратного вызова: %1, строка %2")
                       .arg(outcome.toString())
                       .arg(engine->uncaughtExceptionLineNumber()),
                   LogFailure);
        // Left pending, the exception would be taken for one of the next script code that runs in
        // this engine.
        engine->clearExceptions();
    }
}
