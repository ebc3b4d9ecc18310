#ifndef VORNPOSTSCRIPTLOG_H
#define VORNPOSTSCRIPTLOG_H

#include <QCoreApplication>
#include <QScriptValue>

class QScriptEngine;
struct VornPostContext;

// The log lines of a post's scripts, written at the running script's
// position: post.log(level, msg) in its forms and the post's own logJs.
class VornPostScriptLog
{
    Q_DECLARE_TR_FUNCTIONS(VornPost)

public:
    explicit VornPostScriptLog(const VornPostContext& context);

    // engine null: the post's engine.
    void logJs(QScriptEngine* engine, const QString& text, int level) const;
    // A level word or number and a message, in either order, or a message
    // alone at level 0; false when the level is left out, a thrown error
    // when there is no message.
    QScriptValue log(const QScriptValue& varLvl, const QScriptValue& varMsg) const;

    // The level of a post.log word, told by its first letter ("w", "i",
    // "d", "t"); 0 for none, -1 for an unknown one.
    static int levelOfWord(const QString& word);

private:
    const VornPostContext& m_context;
};

#endif
