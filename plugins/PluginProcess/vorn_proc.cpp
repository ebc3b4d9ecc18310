/*
 * Gives scripts an object around one QProcess: calls are passed on to it, and its signals are sent
 * out again with the script's own object as first argument. The QProcess is a child of the script
 * engine and can go before the wrapper, so methods test m_proc and fall back to a neutral answer.
 * Modes, channels and states cross the border as names, translated by VornProcNames, and unknown
 * names are refused. start() finds the program, turns down a second run, starts the child and arms
 * the optional timer. Waiting for start or finish polls while events run, so script handlers can
 * run in the middle of a wait.
 */
#include "vorn_proc.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScriptEngine>
#include <QTextCodec>
#include <QThread>

#include "plugin_process.h"
#include "vornargumentrefusal.h"
#include "vornprocnames.h"
#include "vornprogramsearch.h"
#include "vornscriptobjects.h"

namespace {

// The start itself is waited for this long, whatever `timeout` says.
const int kStartWaitMs = 30000;
// Used by the waitFor overloads that take no time.
const int kDefaultWaitMs = 30000;
// One pass of pollWhile() takes up to about 30 ms: 10 for events and 20 asleep, unless a handler
// runs longer.
const int kPollSleepMs = 20;
const int kPollEventsMs = 10;

// Serves the trace text only; the child gets its arguments as a list, where blanks need no quotes.
QString quotedWhenBlank(const QString& text)
{
    return text.contains(QLatin1Char(' ')) ? QStringLiteral("\"%1\"").arg(text) : text;
}

} // namespace

VORN_Proc::VORN_Proc(QObject* parent, QScriptEngine* engine)
    : Plugin_base(parent, engine)
{
    Plugin_Proc::registerProcessMetaTypes();
    connect_msg(this);
    m_timer.setSingleShot(true);
    // When the time set by `timeout` is up the child is asked to end, not killed.
    connect(&m_timer, &QTimer::timeout, this, &VORN_Proc::terminate);
    setTraceLog(false);
    create_proc();
}

VORN_Proc::~VORN_Proc()
{
    // Set before anything else, so isRun() and isStarting() answer false from here on and run no
    // more events.
    m_destroyed.storeRelease(1);
    if (!m_proc)
        return;
    resetRunFields();
    // Its destructor kills a running child and waits for it; what it says
    // meanwhile must not reach scripts of an object that is going.
    m_proc->disconnect(this);
    delete m_proc.data();
}

// start() does not call this, so the exit code and error of an earlier run stay readable until
// s_finished() or s_error() replaces them.
void VORN_Proc::resetRunFields()
{
    m_exitCode = 0;
    m_exitStatus = QProcess::NormalExit;
    m_error = QProcess::UnknownError;
}

// Does nothing while a process object exists. The engine is the parent of the new one, and the
// destroyed signal tells this wrapper when it is gone.
void VORN_Proc::create_proc()
{
    if (m_proc)
        return;
    resetRunFields();
    m_proc = new QProcess(engine());
    connect(m_proc, &QObject::destroyed, this, &VORN_Proc::s_destroyed);
    connect(m_proc, &QProcess::started, this, &VORN_Proc::s_started);
    // QProcess::finished is overloaded, so the version that carries the exit status has to be
    // picked by its argument types.
    connect(m_proc, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this, &VORN_Proc::s_finished);
    connect(m_proc, &QProcess::errorOccurred, this, &VORN_Proc::s_error);
    connect(m_proc, &QProcess::stateChanged, this, &VORN_Proc::s_stateChanged);
    connect(m_proc, &QProcess::readyReadStandardOutput, this, &VORN_Proc::s_readyReadStandardOutput);
    connect(m_proc, &QProcess::readyReadStandardError, this, &VORN_Proc::s_readyReadStandardError);
}

// Stores the value the script signals carry first. The shared tag gets no
// accessor here: the object's own `tag` property holds that name, and the
// engine refuses an accessor over it (the object could not be made at
// all); scripts reach the shared tag on the plug-in object.
bool VORN_Proc::setScriptValueThis(const QScriptValue& scriptValue)
{
    return Plugin_base::setScriptValueThis(scriptValue);
}

bool VORN_Proc::isRun()
{
    if (m_destroyed.loadAcquire())
        return false;
    // Read before the events run: a child that ends during them still counts as running in this
    // answer and as stopped in the next. Starting counts as running too.
    const bool running = m_proc && m_proc->state() != QProcess::NotRunning;
    // Reading isRunning also lets this object's queued notifications run.
    QCoreApplication::processEvents(QEventLoop::AllEvents, kPollEventsMs);
    return running;
}

bool VORN_Proc::isStarting()
{
    if (m_destroyed.loadAcquire())
        return false;
    // True only between the start call and the moment the child is up; a child already running
    // gives false.
    const bool starting = m_proc && m_proc->state() == QProcess::Starting;
    QCoreApplication::processEvents(QEventLoop::AllEvents, kPollEventsMs);
    return starting;
}

// A process object refuses every name and value with a TypeError, bad
// names of its sets included: scripts written for it catch that kind.
VornArgumentRefusal VORN_Proc::refusal() const
{
    return VornArgumentRefusal(engine()).keepingKind(QScriptContext::TypeError);
}

// Returns a negative number for an unknown name after refusing it, so a caller that needs a real
// mode has to test the sign.
int VORN_Proc::getOpenMode(const QString& name)
{
    const int mode = VornProcNames::openMode(name);
    if (mode < 0)
        refusal().outOfRange(VornProcNames::openModeRefusal());
    return mode;
}

void VORN_Proc::traceStart(const QString& mode, const QString& program, const QStringList& arguments)
{
    QString args;
    for (const QString& argument : arguments)
        args += QLatin1Char(' ') + quotedWhenBlank(argument) + QLatin1Char(' ');
    // The folder, program and arguments go into one arg() call, which fills the places in a single
    // pass, so a %2 inside a path stays as it is.
    PLUGIN_MSG(tr("запуск программы в режиме '%1'").arg(mode)
                   + QStringLiteral(":\n equivalent to the commands:\n cd %1\n %2 %3")
                         .arg(quotedWhenBlank(workingDirectory()), quotedWhenBlank(program), args),
               LogWarning);
}

// True means the child reported its start within kStartWaitMs. False covers a missing process
// object, a run still going, an unknown mode and a failed or late start.
bool VORN_Proc::start(const QString& program, const QStringList& arguments, const QString& mode)
{
    if (!m_proc)
        return false;
    // The folder is stored in the process object, so later starts keep it even if the
    // application's current folder has changed by then.
    if (m_proc->workingDirectory().isEmpty())
        m_proc->setWorkingDirectory(QDir::currentPath());
    const VornProgramSearch::Found found = VornProgramSearch::resolve(program);
    if (traceLog())
        traceStart(mode, found.program, arguments);
    if (isRun()) {
        PLUGIN_MSG(tr("еще не завершен предыдущий запрос"), LogFailure);
        return false;
    }
    // An unknown mode starts nothing: the script learns of its mistake
    // before a child runs with streams it did not ask for.
    const int openMode = getOpenMode(mode);
    // isRun() above let events run, and a handler may have destroyed the process object, so m_proc
    // is tested once more.
    if (openMode < 0 || !m_proc)
        return false;
    m_proc->start(found.program, arguments, QIODevice::OpenMode(openMode));
    // QProcess::start() emits stateChanged before it returns, so script handlers have already run
    // here; hence another test of m_proc.
    const bool startedInTime = m_proc && m_proc->waitForStarted(kStartWaitMs);
    if (traceLog()) {
        PLUGIN_MSG(QStringLiteral("%1 %2:%3 %4")
                       .arg(QString::number(m_exitCode), found.displayName, state(),
                            startedInTime ? QStringLiteral("true") : QStringLiteral("false")),
                   LogWarning);
    }
    // A negative timeout means no limit. The count begins here, after the wait for the start: with
    // 5000 the child is asked to end five seconds from now, unless s_finished() stops the timer
    // first.
    if (m_timeout >= 0)
        m_timer.start(m_timeout);
    return startedInTime;
}

bool VORN_Proc::start(const QString& program, const QStringList& arguments)
{
    return start(program, arguments, QStringLiteral("ReadWrite"));
}

bool VORN_Proc::start(const QString& program, const QString& mode)
{
    return start(program, QStringList(), mode);
}

bool VORN_Proc::start(const QString& program)
{
    return start(program, QStringList(), QStringLiteral("ReadWrite"));
}

// Also the slot of m_timer. The child may ignore this request; kill() leaves it no choice.
void VORN_Proc::terminate()
{
    if (m_proc)
        m_proc->terminate();
}

void VORN_Proc::kill()
{
    if (m_proc)
        m_proc->kill();
}

// QProcess::close() kills a running child and closes its channels, so output not yet read is lost.
void VORN_Proc::close()
{
    if (m_proc)
        m_proc->close();
}

// Repeats the given state check until it turns false or the time is up. Each check lets events
// run, which keeps signals flowing to scripts during the wait. A zero or negative msecs gives one
// check and no sleep; here -1 does not mean waiting without limit.
bool VORN_Proc::pollWhile(bool (VORN_Proc::*running)(), int msecs)
{
    QElapsedTimer watch;
    watch.start();
    while ((this->*running)() && watch.elapsed() < msecs)
        QThread::msleep(kPollSleepMs);
    // The answer is a fresh isRun(), whichever check was polled.
    return isRun();
}

bool VORN_Proc::waitForStarted(int msecs)
{
    if (traceLog())
        PLUGIN_MSG(QString::number(msecs), LogWarning);
    const bool running = pollWhile(&VORN_Proc::isStarting, msecs);
    if (traceLog())
        PLUGIN_MSG(QStringLiteral("%1 %2").arg(QString::number(msecs), running ? QStringLiteral("true") : QStringLiteral("false")), LogWarning);
    return running;
}

bool VORN_Proc::waitForStarted()
{
    return waitForStarted(kDefaultWaitMs);
}

bool VORN_Proc::waitForFinished(int msecs)
{
    if (traceLog())
        PLUGIN_MSG(QString::number(msecs), LogWarning);
    // pollWhile() tells whether the child still runs, so the answer is turned round. It is also
    // true at once when nothing was started or the process object is gone.
    const bool ended = !pollWhile(&VORN_Proc::isRun, msecs);
    if (traceLog())
        PLUGIN_MSG(QStringLiteral("%1 %2").arg(QString::number(msecs), ended ? QStringLiteral("true") : QStringLiteral("false")), LogWarning);
    return ended;
}

bool VORN_Proc::waitForFinished()
{
    return waitForFinished(kDefaultWaitMs);
}

bool VORN_Proc::waitForReadyRead(int msecs)
{
    // Blocks inside QProcess instead of polling, and there -1 does mean no limit.
    return m_proc && m_proc->waitForReadyRead(msecs);
}

bool VORN_Proc::waitForReadyRead()
{
    return waitForReadyRead(kDefaultWaitMs);
}

bool VORN_Proc::waitForBytesWritten(int msecs)
{
    return m_proc && m_proc->waitForBytesWritten(msecs);
}

bool VORN_Proc::waitForBytesWritten()
{
    return waitForBytesWritten(kDefaultWaitMs);
}

QVariant VORN_Proc::find_prog(const QString& name)
{
    const QString path = VornProgramSearch::inPath(name);
    // Scripts get the value false for a program that is not found, not an empty string.
    return path.isEmpty() ? QVariant(false) : QVariant(path);
}

// Blocks until the program ends. It runs apart from m_proc, so the state, exit code and signals of
// this object do not change.
int VORN_Proc::execute(const QString& program, const QStringList& arguments)
{
    return QProcess::execute(program, arguments);
}

int VORN_Proc::execute(const QString& program)
{
    // Blanks separate the words and double quotes hold them together: ls "my dir" gives the
    // program ls and the single argument my dir.
    QStringList words = QProcess::splitCommand(program);
    // The same value QProcess::execute() returns for a program that cannot be started.
    if (words.isEmpty())
        return -2;
    const QString first = words.takeFirst();
    return QProcess::execute(first, words);
}

// Returns the process id, or 0 when the start failed. The child lives on by itself: none of the
// other methods here can see or stop it.
qint64 VORN_Proc::startDetached(const QString& program, const QStringList& arguments, const QString& workingDirectory)
{
    qint64 pid = 0;
    return QProcess::startDetached(program, arguments, workingDirectory, &pid) ? pid : 0;
}

qint64 VORN_Proc::startDetached(const QString& program, const QStringList& arguments)
{
    // The default folder is the one of the application's executable, not the current folder that
    // start() falls back to.
    return startDetached(program, arguments, QCoreApplication::applicationDirPath());
}

qint64 VORN_Proc::startDetached(const QString& program)
{
    return startDetached(program, QStringList(), QCoreApplication::applicationDirPath());
}

QString VORN_Proc::error() const
{
    return VornProcNames::error(m_error);
}

QString VORN_Proc::state() const
{
    return VornProcNames::state(m_proc ? int(m_proc->state()) : int(QProcess::NotRunning));
}

QString VORN_Proc::exitStatus() const
{
    return VornProcNames::exitStatus(m_exitStatus);
}

QString VORN_Proc::workingDirectory() const
{
    return m_proc ? m_proc->workingDirectory() : QString();
}

void VORN_Proc::setWorkingDirectory(const QString& dir)
{
    if (m_proc)
        m_proc->setWorkingDirectory(dir);
}

QString VORN_Proc::channelMode() const
{
    return VornProcNames::channelMode(m_proc ? int(m_proc->processChannelMode()) : int(QProcess::SeparateChannels));
}

void VORN_Proc::setChannelMode(const QString& name)
{
    const int mode = VornProcNames::channelModeValue(name);
    // An unknown name leaves the channel mode as it was.
    if (mode < 0) {
        refusal().outOfRange(VornProcNames::channelModeRefusal());
        return;
    }
    if (m_proc)
        m_proc->setProcessChannelMode(QProcess::ProcessChannelMode(mode));
}

QProcess::ProcessChannel VORN_Proc::getProcessChannel(const QString& name)
{
    const int channel = VornProcNames::channelValue(name);
    if (channel >= 0)
        return QProcess::ProcessChannel(channel);
    // After the refusal StandardOutput is returned, because the return type has no value for
    // "none".
    refusal().outOfRange(VornProcNames::channelRefusal());
    return QProcess::StandardOutput;
}

QString VORN_Proc::channel() const
{
    // 0 is QProcess::StandardOutput, the read channel a new process begins with.
    return VornProcNames::channel(m_proc ? int(m_proc->readChannel()) : 0);
}

void VORN_Proc::setChannel(const QString& name)
{
    const QProcess::ProcessChannel channel = getProcessChannel(name);
    if (m_proc)
        m_proc->setReadChannel(channel);
}

void VORN_Proc::closeReadChannel(const QString& val)
{
    const QProcess::ProcessChannel channel = getProcessChannel(val);
    if (m_proc)
        m_proc->closeReadChannel(channel);
}

void VORN_Proc::closeWriteChannel()
{
    if (m_proc)
        m_proc->closeWriteChannel();
}

void VORN_Proc::setStandardInputFile(const QString& fileName)
{
    // QProcess uses redirections when it starts the child, so this has to come before start().
    if (m_proc)
        m_proc->setStandardInputFile(fileName);
}

// Reduces the mode to the two that matter for an output file, appending or truncating. The name is
// looked up before m_proc is tested, so a wrong one is refused even without a process. Like the
// input file, it takes effect at the next start.
void VORN_Proc::setOutputFile(QProcess::ProcessChannel channel, const QString& fileName, const QString& mode)
{
    const QIODevice::OpenMode openMode =
        getOpenMode(mode) == QIODevice::Append ? QIODevice::Append : QIODevice::Truncate;
    if (!m_proc)
        return;
    if (channel == QProcess::StandardOutput)
        m_proc->setStandardOutputFile(fileName, openMode);
    else
        m_proc->setStandardErrorFile(fileName, openMode);
}

void VORN_Proc::setStandardOutputFile(const QString& fileName, const QString& mode)
{
    setOutputFile(QProcess::StandardOutput, fileName, mode);
}

void VORN_Proc::setStandardErrorFile(const QString& fileName, const QString& mode)
{
    setOutputFile(QProcess::StandardError, fileName, mode);
}

// Accepts a plain QProcess or another wrapper, whose inner process is then used. A wrapper whose
// instance() is null is refused like a wrong type.
void VORN_Proc::setStandardOutputProcess(QObject* destination)
{
    QProcess* target = qobject_cast<QProcess*>(destination);
    if (!target) {
        if (auto* other = qobject_cast<VORN_Proc*>(destination))
            target = other->instance();
    }
    if (!target) {
        refusal().wrongType(tr("может принимать типы 'VORN_Proc' или 'QProcess'"));
        return;
    }
    if (m_proc)
        m_proc->setStandardOutputProcess(target);
}

// Takes everything waiting on the channel, decodes it with the chosen codec or else as UTF-8, and
// returns it in the local 8-bit encoding.
QByteArray VORN_Proc::readAll(QProcess::ProcessChannel channel)
{
    if (!m_proc)
        return QByteArray();
    const QByteArray bytes =
        channel == QProcess::StandardOutput ? m_proc->readAllStandardOutput() : m_proc->readAllStandardError();
    QString text = m_codec ? m_codec->toUnicode(bytes) : QString::fromUtf8(bytes);
    // The text ends at the first NUL: ab, NUL, cd gives ab. The rest has already left the process
    // buffer, so a later read will not bring it back.
    const int nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    if (traceLog())
        PLUGIN_MSG(QLatin1Char('\t') + text, LogWarning);
    return text.toLocal8Bit();
}

QByteArray VORN_Proc::readAllStandardOutput()
{
    return readAll(QProcess::StandardOutput);
}

QByteArray VORN_Proc::readAllStandardError()
{
    return readAll(QProcess::StandardError);
}

// Without a codec the bytes pass unchanged, whereas readAll() would take them as UTF-8.
QByteArray VORN_Proc::transform(const QByteArray& in)
{
    return m_codec ? m_codec->toUnicode(in).toLocal8Bit() : in;
}

void VORN_Proc::setCodec(const QString& codec)
{
    // An unknown name gives null, which puts readAll() back on UTF-8 and turns transform() into a
    // plain copy. Qt owns the codec, so it must not be deleted here.
    m_codec = QTextCodec::codecForName(codec.toLocal8Bit());
    if (traceLog()) {
        PLUGIN_MSG(tr("кодек %1 %2 установлен").arg(codec, m_codec ? tr("успешно") : tr("не")), m_codec ? 1 : 0);
    }
}

QStringList VORN_Proc::availableCodecs()
{
    QStringList names;
    for (const QByteArray& name : QTextCodec::availableCodecs())
        names << QString::fromLatin1(name);
    return names;
}

QString VORN_Proc::availableCodecsTable()
{
    const QStringList names = availableCodecs();
    QString table;
    for (int i = 0; i < names.size(); ++i) {
        // Starts a row at 0, 4, 8 and so on, so nine names fill three rows and the table opens
        // with a line break.
        if (i % 4 == 0)
            table += QLatin1Char('\n');
        // Names are padded on the left to 12 characters; longer ones are not cut.
        table += QStringLiteral("\t%1").arg(names.at(i), 12);
    }
    return table;
}

QStringList VORN_Proc::environment() const
{
    return m_proc ? m_proc->environment() : QStringList();
}

void VORN_Proc::setEnvironment(const QStringList& entries)
{
    if (m_proc)
        m_proc->setEnvironment(entries);
}

void VORN_Proc::changeEnvironment(const std::function<void(QProcessEnvironment&)>& change)
{
    if (!m_proc)
        return;
    // QProcess hands out its environment by value, so the change is made on a copy and must be
    // stored back.
    QProcessEnvironment record = m_proc->processEnvironment();
    change(record);
    m_proc->setProcessEnvironment(record);
}

bool VORN_Proc::envContains(const QString& name)
{
    return m_proc && m_proc->processEnvironment().contains(name);
}

void VORN_Proc::envInsert(const QString& name, const QVariant& value)
{
    // An invalid value sets the variable to an empty string; it does not remove it.
    const QString text = value.isValid() ? value.toString() : QString();
    // The lambda is called before changeEnvironment() returns, so it may hold the local text by
    // reference.
    changeEnvironment([&](QProcessEnvironment& record) { record.insert(name, text); });
}

void VORN_Proc::envRemove(const QString& name)
{
    changeEnvironment([&](QProcessEnvironment& record) { record.remove(name); });
}

QString VORN_Proc::envValue(const QString& name, const QVariant& defaultValue)
{
    // The fallback serves both a missing variable and a missing process; without a valid default
    // it is an empty string.
    const QString fallback = defaultValue.isValid() ? defaultValue.toString() : QString();
    return m_proc ? m_proc->processEnvironment().value(name, fallback) : fallback;
}

QString VORN_Proc::envValue(const QString& name)
{
    return envValue(name, QVariant());
}

QStringList VORN_Proc::envKeys()
{
    return m_proc ? m_proc->processEnvironment().keys() : QStringList();
}

QStringList VORN_Proc::systemEnvironment()
{
    return QProcess::systemEnvironment();
}

qint64 VORN_Proc::bytesAvailable() const
{
    return m_proc ? m_proc->bytesAvailable() : 0;
}

qint64 VORN_Proc::bytesToWrite() const
{
    return m_proc ? m_proc->bytesToWrite() : 0;
}

bool VORN_Proc::isSequential() const
{
    // Without a process the answer is true, as for any QProcess, which is a sequential device.
    return !m_proc || m_proc->isSequential();
}

bool VORN_Proc::canReadLine() const
{
    return m_proc && m_proc->canReadLine();
}

bool VORN_Proc::atEnd() const
{
    // True without a process, so a script loop that reads until the end stops.
    return !m_proc || m_proc->atEnd();
}

void VORN_Proc::s_started()
{
    emit started(self());
}

void VORN_Proc::s_finished(int exit_Code, QProcess::ExitStatus exit_Status)
{
    // The fields are stored before the signal goes out, so a handler that asks for exitStatus sees
    // this run.
    m_exitStatus = exit_Status;
    m_exitCode = exit_Code;
    // Stopped before the signal: a handler may call start() again, and a stop after it would
    // cancel the timer of the new run.
    m_timer.stop();
    emit finished(self(), exit_Code, VornProcNames::exitStatus(exit_Status));
}

void VORN_Proc::s_error(QProcess::ProcessError err)
{
    m_error = err;
    emit error_(self(), VornProcNames::error(err));
}

void VORN_Proc::s_stateChanged(QProcess::ProcessState state)
{
    // sender() is the process only when the call came through its signal; otherwise m_pid keeps
    // its value.
    if (auto* process = qobject_cast<QProcess*>(sender()))
        m_pid = process->processId();
    emit stateChanged(self(), VornProcNames::state(state));
}

void VORN_Proc::s_readyReadStandardOutput()
{
    emit readyReadStandardOutput(self());
    boundUnread(QProcess::StandardOutput);
}

void VORN_Proc::s_readyReadStandardError()
{
    emit readyReadStandardError(self());
    boundUnread(QProcess::StandardError);
}

// After the script's handlers, which may have read.
void VORN_Proc::boundUnread(QProcess::ProcessChannel channel)
{
    // A handler may have stopped the child or destroyed the process object.
    if (!m_proc || m_proc->state() == QProcess::NotRunning)
        return;
    // bytesAvailable() counts the current read channel only, so the channel is switched for the
    // count and then put back to what the script chose.
    const QProcess::ProcessChannel current = m_proc->readChannel();
    m_proc->setReadChannel(channel);
    const qint64 unread = m_proc->bytesAvailable();
    m_proc->setReadChannel(current);
    // Exactly kMaxUnreadOutput bytes are still allowed; one more stops the child.
    if (unread <= kMaxUnreadOutput)
        return;
    PLUGIN_MSG(tr("непрочитанный вывод программы %1 длиннее %2 байт: программа остановлена")
                   .arg(m_proc->program())
                   .arg(kMaxUnreadOutput),
               LogFailure);
    // Killed, not asked to end: a child that ignored the request could go on filling the buffer.
    m_proc->kill();
}

void VORN_Proc::s_destroyed(QObject* object)
{
    // Reached when the process object goes before the wrapper, for instance together with its
    // engine. Methods that test m_proc give their fallback answers from then on.
    Q_UNUSED(object)
    m_destroyed.storeRelease(1);
    m_proc = nullptr;
}

void VORN_ProcWrapper::registerWrapper(QScriptEngine* engine)
{
    // Makes the class known to scripts under this name, with ctor() called for each new object.
    vornRegisterConstructor(engine, QStringLiteral("VORN_Proc"), ctor);
}

QScriptValue VORN_ProcWrapper::ctor(QScriptContext* context, QScriptEngine* engine)
{
    return vornConstructScriptObject<VORN_Proc>(context, engine);
}
