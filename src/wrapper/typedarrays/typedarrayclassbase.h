#ifndef TYPEDARRAYCLASSBASE_H
#define TYPEDARRAYCLASSBASE_H

#include <QScriptClass>
#include <QScriptValue>

#include "knownobjects.h"

class QObject;

// What the script classes of all element types share: the views of the
// objects whose elements were last read or written, so that a loop finds
// its view without a name lookup at every element, and the engine's loop
// script. An object that goes leaves its entry behind, and a new object of
// the class that takes its address clears it.
class TypedArrayClassBase : public QScriptClass
{
public:
    explicit TypedArrayClassBase(QScriptEngine* engine);

    // Called for every new object of the class.
    void forget(qint64 objectId) { m_known.forgetId(objectId); }

    // The functions of TypedArrayLoopScript, made on first use.
    QScriptValue loopScript();

protected:
    QObject* known(qint64 objectId) const { return m_known.find(objectId); }
    void remember(qint64 objectId, QObject* view) { m_known.remember(objectId, view); }

private:
    KnownObjects m_known;
    QScriptValue m_loopScript;
};

#endif
