#ifndef VORNPOSTHOST_H
#define VORNPOSTHOST_H

#include <QDateTime>
#include <QScriptValue>
#include <QString>
#include <QStringList>

class QObject;
class QScriptEngine;

// What a post needs of the server that owns it. The server implements it
// (the special-file functions are its script methods of the same names); a
// post finds it by casting the parent it was made with, so posts can run
// under a small stand-in.
class VornPostHost
{
public:
    virtual ~VornPostHost() = default;

    virtual QString parseSpecialFileName(const QString& sname, bool* ok = nullptr, QDateTime* dt = nullptr,
                                         QString* realFileName = nullptr) = 0;
    virtual QString findSpecialFileName(const QString& sname, bool* ok = nullptr, QDateTime* dt = nullptr,
                                        QString* realFileName = nullptr) = 0;
    virtual QString readSpecialFileName(const QString& sname, bool* ok = nullptr, QDateTime* dt = nullptr,
                                        QString* realFileName = nullptr) = 0;
    virtual bool specialFileNameExist(const QString& sname, bool* ok = nullptr, QDateTime* dt = nullptr) = 0;
    virtual bool specialFileNameIsDir(const QString& sname) = 0;

    virtual bool serviceStopping() const = 0;
    virtual int timeout_end() const = 0;
    virtual int isGuiApp() = 0;
    virtual void dialogCritical(const QString& text, const QString& title) = 0;
    virtual QString upTime_format(uint timeSec, bool shortForm = false) = 0;

    // Installs the `server` global of a post's engine, with the functions of
    // the server's edition.
    virtual QScriptValue installServerObject(QScriptEngine* engine) = 0;

    // The server's plug-in loader. A host without one knows no plug-ins.
    // loadPlugin returns the plug-in's global object (null when it cannot be
    // loaded); loaded tells whether the plug-in is loaded after the call.
    virtual bool pluginExist(const QString& /*pluginName*/) { return false; }
    virtual QObject* loadPlugin(const QString& /*pluginName*/, bool* loaded = nullptr)
    {
        if (loaded)
            *loaded = false;
        return nullptr;
    }
    virtual QObject* pluginObject(const QString& /*pluginName*/) { return nullptr; }
    // The names of the loaded plug-ins, in the order they were loaded.
    virtual QStringList loadedPlugins() { return QStringList(); }
    virtual bool unloadPlugin(const QString& /*pluginName*/) { return false; }
};

#endif
