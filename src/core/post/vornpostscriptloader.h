#ifndef VORNPOSTSCRIPTLOADER_H
#define VORNPOSTSCRIPTLOADER_H

#include <QCoreApplication>
#include <QDateTime>
#include <QScriptValue>
#include <QVariantList>

class QScriptEngine;
class VornPostScriptHooks;
struct VornPostContext;

// Finds, reads and evaluates a post's scripts. A plain name resolves against
// the post's default directory, then against the directory of the script
// file being evaluated; a special name ("stuff@...") through the server.
// Each file that evalScript enters gets a record on the engine's
// scriptEngine object until it returns; leaving the outermost one restores
// the directory that was current before it.
class VornPostScriptLoader
{
    Q_DECLARE_TR_FUNCTIONS(VornPost)

public:
    VornPostScriptLoader(const VornPostContext& context, VornPostScriptHooks& hooks, const QString& startDir);

    QString findSpecialFileName(const QString& sname, bool* ok, QDateTime* dt) const;
    bool existScript(const QString& sname, bool* ok, QDateTime* dt) const;
    QString loadScript(const QString& sname, bool* ok, QDateTime* dt, QString* realFileName) const;
    QScriptValue evalScript(const QScriptValue& varSname, bool* ok, QDateTime* dt);
    QScriptValue evalString(const QScriptValue& varProgram, const QString& sname, bool* ok);

    // Enters a script file: its record joins scriptEngine.files and its
    // directory becomes the current one. Returns the open records.
    QVariantList pushLoadedScript(QScriptEngine* engine, const QString& fullPath);
    // Leaves the innermost file of list.
    void popLoadedScript(QScriptEngine* engine, QVariantList& list);
    QString currentScriptDir() const { return m_currentScriptDir; }

private:
    QString withoutPostName(const QString& sname) const;

    const VornPostContext& m_context;
    VornPostScriptHooks& m_hooks;
    QString m_currentScriptDir;
    QString m_savedScriptDir;
};

#endif
