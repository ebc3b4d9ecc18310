#ifndef VORN_INI_H
#define VORN_INI_H

#include <QPointer>
#include <QScriptValue>
#include <QSettings>
#include <QStringList>
#include <QVariant>

#include "plugin_base.h"

class QScriptContext;
class QScriptEngine;

// One settings store at a time through QSettings: an INI file the script
// names, or a native store found by organization and application or by
// path. A call that needs a store and finds none throws the error that
// names the call to make first, and gives its fallback value.
class VORN_ini : public Plugin_base
{
    Q_OBJECT
    Q_PROPERTY(QString application READ application WRITE setApplication)
    Q_PROPERTY(QString organization READ organization WRITE setOrganization)
    Q_PROPERTY(QString format READ formatName WRITE setFormatName)
    Q_PROPERTY(QString scope READ scopeName WRITE setScopeName)
    Q_PROPERTY(QString status READ statusName)
public:
    VORN_ini(QObject* parent, QScriptEngine* engine);
    ~VORN_ini() override;

    QString application();
    void setApplication(const QString& name) { m_application = name; }
    QString organization();
    void setOrganization(const QString& name) { m_organization = name; }
    QString formatName() const;
    void setFormatName(const QString& name);
    QString scopeName() const;
    void setScopeName(const QString& name);
    QString statusName() const;

    Q_INVOKABLE int setFilename(QString iniFileName);
    Q_INVOKABLE QString getFileName();
    Q_INVOKABLE int setPath(QString iniFileName);
    Q_INVOKABLE QString getPath();
    Q_INVOKABLE void close();
    Q_INVOKABLE void setCodec(QString codecName);
    Q_INVOKABLE void clear();
    Q_INVOKABLE void sync();
    Q_INVOKABLE void beginGroup(QString prefix);
    Q_INVOKABLE void endGroup();
    Q_INVOKABLE QString group();
    Q_INVOKABLE int beginReadArray(QString prefix);
    Q_INVOKABLE void beginWriteArray(QString prefix, int size);
    Q_INVOKABLE void beginWriteArray(QString prefix);
    Q_INVOKABLE void endArray();
    Q_INVOKABLE void setArrayIndex(int i);
    Q_INVOKABLE QStringList allKeys();
    Q_INVOKABLE QStringList childKeys();
    Q_INVOKABLE QStringList childGroups();
    Q_INVOKABLE bool isWritable();
    Q_INVOKABLE void setValue(QString key, QVariant value);
    Q_INVOKABLE QVariant value(QString key, QVariant defaultValue);
    Q_INVOKABLE QVariant value(QString key);
    Q_INVOKABLE void remove(QString key);
    Q_INVOKABLE bool contains(QString key);
    Q_INVOKABLE bool fallbacksEnabled();
    Q_INVOKABLE void setFallbacksEnabled(bool b);
    Q_INVOKABLE void setSystemIniPath(QString dir);
    Q_INVOKABLE void setUserIniPath(QString dir);
    Q_INVOKABLE int setting_status();
    Q_INVOKABLE int setting_format();
    Q_INVOKABLE int setting_scope();

private:
    // The open store, or null after throwing the error that names `call`.
    QSettings* store(const char* call = "setFilename()");
    void discardStore();
    void throwChoice(const char* property, const char* choices);
    void registerSearchPath(QSettings::Scope scope, const QString& dir);

    QPointer<QSettings> settings;
    int format = QSettings::NativeFormat;
    int scope = QSettings::UserScope;
    QString m_organization;
    QString m_application;
};

// The script constructor VORN_ini.
class VORN_iniWrapper
{
public:
    static void registerWrapper(QScriptEngine* engine);
    static QScriptValue ctor(QScriptContext* context, QScriptEngine* engine);
};

#endif
