#ifndef VORNHTTPHANDLER_H
#define VORNHTTPHANDLER_H

#include <QDateTime>
#include <QScriptValue>
#include <QString>

class QObject;
class QScriptEngine;

// What a connection needs of the post that answers its request. The post
// implements it; the connection reaches it through its guarded post pointer.
class VornHttpHandler
{
public:
    virtual ~VornHttpHandler() = default;

    virtual QScriptEngine* httpEngine() const = 0;
    virtual void httpSetCurrentConnection(QObject* connection) = 0;
    // Logs with the running script's position.
    virtual void httpLogJs(const QString& text, int level) = 0;
    // JSON text of the arguments of the native call that is running.
    virtual QString httpStringifyArgs() = 0;
    virtual QScriptValue httpJsonParse(const QString& text) = 0;
    virtual QString httpFindSpecialFileName(const QString& name, bool* found, QDateTime* lastModified) = 0;
    virtual QString httpProcTmplFile(const QString& fileName, bool* ok) = 0;
    virtual bool httpTemplateDynamic() const = 0;
    virtual QString httpDefDirs() const = 0;
};

#endif
