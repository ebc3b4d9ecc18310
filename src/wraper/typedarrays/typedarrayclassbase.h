#ifndef TYPEDARRAYCLASSBASE_H
#define TYPEDARRAYCLASSBASE_H

#include <QScriptClass>
#include <QScriptValue>

class QObject;

// What the script classes of all element types share: the views of the
// objects whose elements were last read or written, known by the objects'
// addresses, so that a loop finds its view without a name lookup at every
// element, and the engine's loop script. Nothing here holds a typed array:
// one that goes leaves its entry behind, and a new object of the class that
// takes its address clears it.
class TypedArrayClassBase : public QScriptClass
{
public:
    explicit TypedArrayClassBase(QScriptEngine* engine);

    // Called for every new object of the class.
    void forget(qint64 objectId);

    // The functions of TypedArrayLoopScript, made on first use.
    QScriptValue loopScript();

protected:
    QObject* known(qint64 objectId) const;
    void remember(qint64 objectId, QObject* view);

private:
    struct KnownView
    {
        qint64 objectId = 0;
        QObject* view = nullptr;
    };
    // A loop over two arrays finds both.
    static constexpr int kKnownViews = 2;

    KnownView m_known[kKnownViews];
    int m_next = 0;
    QScriptValue m_loopScript;
};

#endif
