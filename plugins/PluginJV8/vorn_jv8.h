#ifndef VORN_JV8_H
#define VORN_JV8_H

#include <QJSValue>
#include <QList>
#include <QQmlError>
#include <QScriptValue>
#include <QUrl>
#include <QVariant>

#include "plugin_base.h"

class QQmlApplicationEngine;
class QScriptEngine;
class VornJv8Source;

// A QML engine beside the host engine of the post that made it: loads QML
// documents, evaluates JavaScript files and imports modules, with the host's
// `post`, `server` and `jsext` in its reach, and hands its results and its
// signals back to host scripts.
class VORN_Jv8 : public Plugin_base
{
    Q_OBJECT
    Q_PROPERTY(bool traceLog READ traceLog WRITE setTraceLog)
    // Script values, not variants: the engine would convert a value of any
    // depth before the setter could refuse it.
    Q_PROPERTY(QScriptValue importPathList READ importPathList WRITE setImportPathList)
    Q_PROPERTY(QScriptValue pluginPathList READ pluginPathList WRITE setPluginPathList)
    Q_PROPERTY(QString offlineStoragePath READ offlineStoragePath WRITE setOfflineStoragePath)
    Q_PROPERTY(QScriptValue baseUrl READ baseUrl WRITE setBaseUrl)
    Q_PROPERTY(bool outputWarningsToStandardError READ outputWarningsToStandardError WRITE
                   setOutputWarningsToStandardError)
    Q_PROPERTY(bool isInterrupted READ isInterrupted WRITE setInterrupted)
    Q_PROPERTY(QString uiLanguage READ uiLanguage WRITE setUiLanguage)
    Q_PROPERTY(bool allowNetworkQml READ allowNetworkQml WRITE setAllowNetworkQml)

public:
    VORN_Jv8(QObject* parent, QScriptEngine* engine);
    ~VORN_Jv8() override;

    QQmlApplicationEngine* qmlEngine() const { return m_qml; }
    int getLogTrash() const;

    void setTraceLog(bool on);
    QScriptValue importPathList() const;
    void setImportPathList(const QScriptValue& list);
    QScriptValue pluginPathList() const;
    void setPluginPathList(const QScriptValue& list);
    QString offlineStoragePath() const;
    void setOfflineStoragePath(const QString& dir);
    QScriptValue baseUrl() const;
    void setBaseUrl(const QScriptValue& url);
    bool outputWarningsToStandardError() const;
    void setOutputWarningsToStandardError(bool on);
    bool isInterrupted() const;
    void setInterrupted(bool on);
    QString uiLanguage() const;
    void setUiLanguage(const QString& language);
    // Documents from anywhere but local files and resources run only when
    // this is on: they would have the host's objects in reach.
    bool allowNetworkQml() const { return m_allowNetworkQml; }
    void setAllowNetworkQml(bool on) { m_allowNetworkQml = on; }

signals:
    void objectCreated(QObject* object, QUrl url);
    void quit();
    void exit(int retCode);
    void warnings(QScriptValue warnings);
    void uiLanguageChanged();

public slots:
    // A text is a QML file below the post's folder, whose root objects are
    // the result; a URL value (or what baseUrl gives) is loaded as a URL.
    // One member, as the engine cannot choose between a text form and a
    // script value form for a URL object.
    QScriptValue load(QScriptValue document);
    void setInitialProperties(QScriptValue scriptValue);
    void clearComponentCache();
    void trimComponentCache();
    void addImportPath(QVariant dir);
    void addPluginPath(QVariant dir);
    QString offlineStorageDatabaseFilePath(QString databaseName);
    void retranslate();
    void collectGarbage();
    QScriptValue evaluate(QString fileName);
    QScriptValue importModule(QString fileName);

private slots:
    void sl_warnings(QList<QQmlError> warngs);

public slots:
    bool setScriptValueThis(QScriptValue scriptValue);

private:
    void publishBridge();
    void publishHostObjects();
    void sealQtObject();
    void connectEngineSignals();
    static void reportCreated(QObject* object, const QUrl& url);
    static QVariant valueOf(const QScriptValue& value);
    QScriptValue loadFile(const QString& fileName);
    void loadUrl(const QUrl& url);
    QString resolved(const QString& dir) const;
    // The texts of a list, resolved; false for a value that is no list, or
    // one nested too deep (refused in the calling script).
    bool resolvedList(const QScriptValue& list, QStringList* dirs) const;
    bool mayLoad(const QUrl& url);
    // The text thrown to the calling script when the file cannot be read;
    // an invalid value when it can.
    QScriptValue refusal(const VornJv8Source& source, const QString& name);
    QScriptValue toHost(const QJSValue& value) const;
    QScriptValue rootObjects() const;

    QQmlApplicationEngine* m_qml = nullptr;
    QJSValue m_engineValue;
    QJSValue m_qmlGlobal;
    QString m_postPath;
    bool m_allowNetworkQml = false;
};

#endif
