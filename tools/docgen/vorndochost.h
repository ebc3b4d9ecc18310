#ifndef VORNDOCHOST_H
#define VORNDOCHOST_H

#include <QString>
#include <QStringList>

class QScriptEngine;
class VornServer;

// A host of our own in the generator's process, run as the edition it is
// linked with runs it: an installation tree around the generator's bin/
// folder with one post, whose engine is then the engine every post gets.
// The staged plug-ins are reached through the tree's plug-in folder.
class VornDocHost
{
public:
    // Fills the edition's constructor tables before the server starts.
    using AddConstructors = void (*)();

    VornDocHost(const QString& stagedPluginDir, AddConstructors addConstructors);
    ~VornDocHost();
    VornDocHost(const VornDocHost&) = delete;
    VornDocHost& operator=(const VornDocHost&) = delete;

    // False with the reason in error() when the post did not come up.
    bool start();
    QString error() const { return m_error; }

    QScriptEngine* postEngine() const;
    // The names of the staged plug-in files, as post.loadPlugin takes them.
    QStringList stagedPlugins() const;
    // The globals a script thread's engine has.
    static QStringList threadGlobals();

private:
    void writeTree();

    QString m_pluginDir;
    AddConstructors m_addConstructors;
    QString m_error;
    VornServer* m_server = nullptr;
};

#endif
