#ifndef PLUGIN_PHP_H
#define PLUGIN_PHP_H

#include <QByteArray>
#include <QProcess>
#include <QScriptValue>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "plugin_base.h"
#include "vorncgirequestlist.h"

class QScriptEngine;
class VornCgiAnswer;

// The PHP page runner's global object: a request handler script hands it the
// request's `http` and `post` and a page, and the page's output, made by
// php-cgi in a child process of its own, becomes the answer, or goes to the
// script's callback. It reaches the connection and the post only by method
// name. What one page may take is bounded: at most `childLimit` pages run at
// a time (the rest wait their turn within `timeout`), an output beyond
// `maxAnswerBytes` is given up, and a page's output is no template unless
// the script asks for it, since a page may print what its visitor sent.
class Plugin_PHP : public Plugin_base
{
    Q_OBJECT
    Q_PROPERTY(QString phpTmpPostFile READ phpTmpPostFile)
    Q_PROPERTY(int timeout READ timeout WRITE setTimeout)
    Q_PROPERTY(QString phpCgiPath READ phpCgiPath WRITE _php_init)
    Q_PROPERTY(QString php_version READ php_version)
    Q_PROPERTY(QString workingDirectory READ workingDirectory)
    Q_PROPERTY(QStringList environment READ environment WRITE setEnvironment)
    Q_PROPERTY(int childLimit READ childLimit WRITE setChildLimit)
    Q_PROPERTY(int maxAnswerBytes READ maxAnswerBytes WRITE setMaxAnswerBytes)
    Q_PROPERTY(bool evalOutputTemplates READ evalOutputTemplates WRITE setEvalOutputTemplates)

public:
    Plugin_PHP(QObject* parent, QScriptEngine* engine);
    ~Plugin_PHP() override;

    QString phpTmpPostFile() const { return m_postFile; }
    int timeout() const { return m_timeout; }
    void setTimeout(int ms);
    QString phpCgiPath() const { return m_cgiPath; }
    void _php_init(const QString& name);
    QString php_version() const { return m_version; }
    QString workingDirectory() const { return m_workingDirectory; }
    QStringList environment() const { return m_environment; }
    void setEnvironment(const QStringList& list) { m_environment = list; }
    int childLimit() const { return m_childLimit; }
    void setChildLimit(int limit);
    int maxAnswerBytes() const { return m_maxAnswerBytes; }
    void setMaxAnswerBytes(int bytes);
    bool evalOutputTemplates() const { return m_evalOutputTemplates; }
    void setEvalOutputTemplates(bool on) { m_evalOutputTemplates = on; }

public slots:
    bool run(QString fileName, QScriptValue _http, QScriptValue _post, QScriptValue _func);
    bool run(QString fileName, QScriptValue _http, QScriptValue _post);
    bool run_tmpl(QString fileName, QScriptValue _http, QScriptValue _post, QScriptValue _func);

protected slots:
    void proc_finished(int exitCode, QProcess::ExitStatus exitStatus);
    void proc_error(QProcess::ProcessError proc_err);
    void checkProcs();

private:
    static constexpr int s_defaultChildLimit = 16;
    static constexpr int s_defaultMaxAnswerBytes = 64 << 20;

    bool logs(int level) const;
    bool refuseUsage(const char* call);
    bool refuseMissingMethod(const char* method);
    VornCgiChild* newInterpreter(const QStringList& environment);
    bool startProcesses(VornCgiRequest& request);
    void admitWaiting();
    void startInterpreter(VornCgiChild& interpreter);
    void startFeeder(VornCgiRequest& request);
    void feederEnded(QProcess* feeder, bool whole);
    void readOutput(QProcess* process);
    void refuseOversize(VornCgiRequest* request);
    void proc_final(QProcess* process, int exitCode, QProcess::ExitStatus exitStatus);
    void answer(VornCgiRequest& request, int exitCode, QProcess::ExitStatus exitStatus);
    QByteArray crashOutput(const VornCgiRequest& request, const QByteArray& output, const QByteArray& errors);
    void answerWith(VornCgiRequest& request, const QByteArray& output);
    void finish(const QScriptValue& http, const QScriptValue& post, const QScriptValue& func, const QString& page);
    void reportHead(const VornCgiAnswer& answer, const QString& page);
    QByteArray templated(QObject* post, const QScriptValue& postValue, const QByteArray& body);
    void callBack(const QScriptValue& http, const QScriptValue& func, const VornCgiAnswer& answer,
                  const QByteArray& body);
    void endProcesses(VornCgiRequest& request);
    void dropBodyFile(const QString& file);
    void scheduleCheck();
    void stopCheckWhenIdle();
    QString maskedEnvironment() const;

    QString m_postFile;
    QString m_cgiPath;
    QString m_version;
    QString m_workingDirectory;
    QStringList m_environment;
    QTimer m_checkTimer;
    VornCgiRequestList m_requests;
    QByteArray m_output;
    int m_timeout = 30000;
    int m_childLimit = s_defaultChildLimit;
    int m_maxAnswerBytes = s_defaultMaxAnswerBytes;
    bool m_evalOutputTemplates = false;
};

#endif
