#ifndef VORNTHREADEVALARGS_H
#define VORNTHREADEVALARGS_H

#include <QCoreApplication>
#include <QScriptValue>
#include <QScriptValueList>
#include <QString>

class QScriptContext;

// The arguments of one `eval` call on a Thread, taken in any order: an
// array of arguments, the function name, the callback and the object it is
// called on. A call that cannot be queued throws the usage error.
class VornThreadEvalArgs
{
    Q_DECLARE_TR_FUNCTIONS(VornThread)

public:
    explicit VornThreadEvalArgs(QScriptContext* context);

    // A function name: no character outside letters, digits and "_".
    static bool isPlainWord(const QString& text);

    // False when the usage error was thrown; error() is its value then.
    bool read(const QString& entryFunction);
    QScriptValue error() const { return m_error; }

    QString fnName;
    QScriptValueList arguments;
    QScriptValue callBackFn;
    QScriptValue ctxObj;

private:
    // False for an argument array too long to pass.
    bool scan();
    bool refuse(const QString& reason);

    QScriptContext* m_context;
    QScriptValue m_error;
};

#endif
