#ifndef SCRATCHINSTALL_H
#define SCRATCHINSTALL_H

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

// A throw-away installation: bin/, etc/, logs/, stat/, stuff/, data/, temp/
// and the plug-in folder, with programs copied from the staged build. One
// program at a time runs in it as a child process whose output is collected.
class ScratchInstall
{
public:
    ScratchInstall();
    ~ScratchInstall();

    bool isValid() const { return m_dir.isValid(); }
    QString root() const { return m_dir.path(); }
    QString path(const QString& relative) const { return m_dir.filePath(relative); }

    // Copies a staged program (or, with sourceDir, any built file) into bin/;
    // a staged one comes with the host's modules for lib64.
    bool copyProgram(const QString& name, const QString& sourceDir = QString());
    // Copies every staged plug-in, or those given by file name.
    bool copyPlugins(const QStringList& names = QStringList());
    bool writeFile(const QString& relative, const QByteArray& content);
    bool writeConfig(const QByteArray& xml) { return writeFile(QStringLiteral("etc/vorn.xml"), xml); }
    QByteArray readFile(const QString& relative) const;
    // Today's daily log file.
    QString todayLog() const;

    QProcessEnvironment environment() const { return m_env; }
    void setEnv(const QString& name, const QString& value) { m_env.insert(name, value); }
    void unsetEnv(const QString& name) { m_env.remove(name); }

    bool start(const QString& program, const QStringList& args = QStringList());
    // A program that start() runs the program through, with its arguments
    // before the program's path (prlimit with a file limit, for one).
    void setLauncher(const QStringList& launcher) { m_launcher = launcher; }
    // Waits until the collected output matches; false on time-out or exit.
    bool waitForOutput(const QRegularExpression& pattern, int timeoutMs = 20000);
    bool waitForOutput(const QString& text, int timeoutMs = 20000);
    QString output();
    // Sends the signal and waits for the exit; kills after the time-out.
    bool stop(int signal = 15, int timeoutMs = 20000);
    bool waitForExit(int timeoutMs = 20000);
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    QProcess& process() { return m_process; }

private:
    void collect();
    bool copyStagedModules();

    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
    QProcess m_process;
    QStringList m_launcher;
    QString m_output;
};

#endif
