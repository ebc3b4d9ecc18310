/*
 * Lets scripts configure, start, watch and read a child process through properties, signals and
 * invokable methods. The private s_ slots have the parameter types of QProcess's own signals, and
 * the public signals tell the same events to scripts with states, errors and exit statuses as
 * text. Process id, exit code, exit status and last error are fields of the object rather than
 * live queries, so their getters don't depend on the QProcess. VORN_ProcWrapper provides the
 * constructor by which scripts make these objects.
 */
#ifndef VORN_PROC_H
#define VORN_PROC_H

#include <QAtomicInt>
#include <QPointer>
#include <QProcess>
#include <QScriptValue>
#include <QStringList>
#include <QTimer>
#include <QVariant>
#include <functional>

#include "plugin_base.h"

class QScriptContext;
class QScriptEngine;
class QTextCodec;
// Declared only: refusal() may name it as a return type here, but a source file that defines or
// calls refusal() needs the full class.
class VornArgumentRefusal;

// One child process at a time for scripts, over a QProcess the object owns
// for its whole life. The program a script names is run with its
// arguments as a list, never through a shell. Script signals carry the
// object's own script value first.
class VORN_Proc : public Plugin_base
{
    Q_OBJECT
    Q_PROPERTY(QString channelMode READ channelMode WRITE setChannelMode)
    Q_PROPERTY(QString channel READ channel WRITE setChannel)
    Q_PROPERTY(QString tag READ tag WRITE setTag)
    Q_PROPERTY(QString nativeArguments READ nativeArguments WRITE setNativeArguments)
    Q_PROPERTY(QString workingDirectory READ workingDirectory WRITE setWorkingDirectory)
    Q_PROPERTY(QStringList environment READ environment WRITE setEnvironment)
    Q_PROPERTY(bool isRunning READ isRun)
    Q_PROPERTY(QString error READ error)
    Q_PROPERTY(QString state READ state)
    Q_PROPERTY(int exitCode READ exitCode)
    Q_PROPERTY(QString exitStatus READ exitStatus)
    Q_PROPERTY(qint64 bytesAvailable READ bytesAvailable)
    Q_PROPERTY(qint64 bytesToWrite READ bytesToWrite)
    Q_PROPERTY(bool isSequential READ isSequential)
    Q_PROPERTY(bool canReadLine READ canReadLine)
    Q_PROPERTY(bool atEnd READ atEnd)
    Q_PROPERTY(qint64 pid READ pid)
    Q_PROPERTY(int timeout READ timeout WRITE setTimeout)
public:
    VORN_Proc(QObject* parent, QScriptEngine* engine);
    // Destroying a QProcess whose child still runs kills the child and blocks until it has ended,
    // so the end of this object can take time.
    ~VORN_Proc() override;

    // The process object, or null once it is gone.
    QProcess* instance() const { return m_proc.data(); }

    // Both have exactly the member pointer type pollWhile() takes. Made const, they would no
    // longer convert to it.
    bool isRun();
    bool isStarting();

    QString channelMode() const;
    void setChannelMode(const QString& name);
    QString channel() const;
    void setChannel(const QString& name);
    QString tag() const { return m_tag; }
    void setTag(const QString& tag) { m_tag = tag; }
    // The property can be read and assigned, but an assigned value is dropped and reading gives an
    // empty text.
    QString nativeArguments() const { return QString(); }
    void setNativeArguments(const QString&) {}
    QString workingDirectory() const;
    void setWorkingDirectory(const QString& dir);
    QStringList environment() const;
    void setEnvironment(const QStringList& entries);
    QString error() const;
    QString state() const;
    // Reads the field, so it works with a null m_proc too. It is 0 before any run, which can't be
    // told from a child that ended with 0.
    int exitCode() const { return m_exitCode; }
    QString exitStatus() const;
    qint64 bytesAvailable() const;
    qint64 bytesToWrite() const;
    bool isSequential() const;
    bool canReadLine() const;
    bool atEnd() const;
    qint64 pid() const { return m_pid; }
    int timeout() const { return m_timeout; }
    void setTimeout(int msecs) { m_timeout = msecs; }

signals:
    void started(const QScriptValue& self);
    void finished(const QScriptValue& self, int exitCode, const QString& exitStatus);
    void error_(const QScriptValue& self, const QString& error);
    void stateChanged(const QScriptValue& self, const QString& state);
    void readyReadStandardOutput(const QScriptValue& self);
    void readyReadStandardError(const QScriptValue& self);

public slots:
    bool setScriptValueThis(const QScriptValue& scriptValue);
    void terminate();
    void kill();
    QVariant find_prog(const QString& name);

private slots:
    // The parameter lists of these slots follow QProcess's signals. A changed type here breaks the
    // connection, which for string-based connects shows only at run time.
    void s_started();
    void s_finished(int exit_Code, QProcess::ExitStatus exit_Status);
    void s_error(QProcess::ProcessError err);
    void s_stateChanged(QProcess::ProcessState state);
    void s_readyReadStandardOutput();
    void s_readyReadStandardError();
    // QObject emits destroyed() from its base destructor, when the QProcess part is gone and
    // QPointers to it already read null. A pointer received that way is good only for comparing
    // addresses, not for calls into QProcess.
    void s_destroyed(QObject* object);

public:
    Q_INVOKABLE void closeReadChannel(const QString& val);
    Q_INVOKABLE void closeWriteChannel();
    // QProcess applies file and process redirections when it starts the child, so they have to be
    // set before start().
    Q_INVOKABLE void setStandardInputFile(const QString& fileName);
    Q_INVOKABLE void setStandardOutputFile(const QString& fileName, const QString& mode);
    Q_INVOKABLE void setStandardErrorFile(const QString& fileName, const QString& mode);
    // Typed as QObject* because a script passes a wrapped object: one of another class, or null,
    // can arrive as well as a VORN_Proc.
    Q_INVOKABLE void setStandardOutputProcess(QObject* destination);
    Q_INVOKABLE bool envContains(const QString& name);
    Q_INVOKABLE void envInsert(const QString& name, const QVariant& value);
    Q_INVOKABLE void envRemove(const QString& name);
    Q_INVOKABLE QString envValue(const QString& name, const QVariant& defaultValue);
    Q_INVOKABLE QString envValue(const QString& name);
    Q_INVOKABLE QStringList envKeys();
    Q_INVOKABLE bool waitForStarted(int msecs);
    Q_INVOKABLE bool waitForStarted();
    Q_INVOKABLE bool waitForReadyRead(int msecs);
    Q_INVOKABLE bool waitForReadyRead();
    Q_INVOKABLE bool waitForBytesWritten(int msecs);
    Q_INVOKABLE bool waitForBytesWritten();
    Q_INVOKABLE bool waitForFinished(int msecs);
    Q_INVOKABLE bool waitForFinished();
    Q_INVOKABLE QByteArray readAllStandardOutput();
    Q_INVOKABLE QByteArray readAllStandardError();
    Q_INVOKABLE QByteArray transform(const QByteArray& in);
    Q_INVOKABLE void close();
    Q_INVOKABLE bool start(const QString& program, const QStringList& arguments, const QString& mode);
    Q_INVOKABLE bool start(const QString& program, const QStringList& arguments);
    // With two arguments the type of the second picks the overload: a list holds program
    // arguments, a text is an open mode name. So start('prog', 'ReadOnly') sets the mode and
    // passes no argument to the program.
    Q_INVOKABLE bool start(const QString& program, const QString& mode);
    Q_INVOKABLE bool start(const QString& program);
    Q_INVOKABLE void setCodec(const QString& codec);
    Q_INVOKABLE QString availableCodecsTable();
    Q_INVOKABLE QStringList availableCodecs();
    Q_INVOKABLE int execute(const QString& program, const QStringList& arguments);
    Q_INVOKABLE int execute(const QString& program);
    Q_INVOKABLE qint64 startDetached(const QString& program, const QStringList& arguments, const QString& workingDirectory);
    Q_INVOKABLE qint64 startDetached(const QString& program, const QStringList& arguments);
    Q_INVOKABLE qint64 startDetached(const QString& program);
    Q_INVOKABLE QStringList systemEnvironment();

    // Output the script leaves unread is held in the host: past this much
    // waiting on one channel the child is killed.
    static constexpr qint64 kMaxUnreadOutput = 268435456;

private:
    void create_proc();
    // Works on one channel because kMaxUnreadOutput counts per channel: 268435456 bytes are 256
    // MiB, so with separate channels output and error can together hold up to twice that.
    void boundUnread(QProcess::ProcessChannel channel);
    void resetRunFields();
    VornArgumentRefusal refusal() const;
    // The mode value of a name; an unknown name throws and gives -1.
    int getOpenMode(const QString& name);
    // An unknown name throws and gives standard output, which the caller
    // goes on with.
    QProcess::ProcessChannel getProcessChannel(const QString& name);
    void setOutputFile(QProcess::ProcessChannel channel, const QString& fileName, const QString& mode);
    QByteArray readAll(QProcess::ProcessChannel channel);
    // QProcess hands out its environment as a copy, so an edit counts only once the copy is set
    // back; `change` edits it in place through the reference. An environment that was never set
    // reads as empty, although the child then inherits the host's.
    void changeEnvironment(const std::function<void(QProcessEnvironment&)>& change);
    // Polls `running` every 20 ms until it is false or `msecs` have passed.
    bool pollWhile(bool (VORN_Proc::*running)(), int msecs);
    void traceStart(const QString& mode, const QString& program, const QStringList& arguments);
    // Asks the base class at each call instead of keeping a copy in this class.
    QScriptValue self() { return getScriptValueThis(nullptr); }

    // A QPointer doesn't own its target: it turns null when the QProcess is deleted, but never
    // deletes it. Check it before use.
    QPointer<QProcess> m_proc;
    // Qt owns its text codecs, so this pointer must not be deleted.
    QTextCodec* m_codec = nullptr;
    QTimer m_timer;
    int m_timeout = -1;
    QAtomicInt m_destroyed = 0;
    QString m_tag;
    // 0 is also what QProcess::processId() gives while no child runs.
    qint64 m_pid = 0;
    int m_exitCode = 0;
    // An int, as VornProcNames::exitStatus() takes it. The starting 0 is named "NormalExit" there,
    // even before a first run.
    int m_exitStatus = 0;
    // UnknownError is outside the error table of VornProcNames, whose fallback gives it the name
    // "UnknownError".
    int m_error = QProcess::UnknownError;
};

// The script constructor VORN_Proc.
class VORN_ProcWrapper
{
public:
    static void registerWrapper(QScriptEngine* engine);
    // Static with this signature, as QScriptEngine::newFunction() expects of a native function.
    static QScriptValue ctor(QScriptContext* context, QScriptEngine* engine);
};

#endif
