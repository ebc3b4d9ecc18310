#ifndef VORNVALUESNAPSHOT_H
#define VORNVALUESNAPSHOT_H

#include <QPointer>
#include <QScriptValue>
#include <QString>
#include <QVariant>
#include <QVector>

class QScriptEngine;

// A copy of one script value that belongs to no engine. take() reads the
// value in the thread of its engine; give() builds it in another engine, in
// that engine's thread, so no engine is ever touched by two threads. Kinds
// kept: primitives, dates, arrays, plain objects with their own properties,
// QObject wrappers (the same QObject, with what scripts added to the
// wrapper), ByteArray, QDir and QFileInfo objects. An object reached twice
// or through a cycle is copied once and the copy reused. Functions and
// objects of other classes arrive as plain objects with their own
// properties. Both directions walk the value with a work list of their
// own, never by recursion, so a deep value cannot exhaust the stack.
class VornValueSnapshot
{
public:
    VornValueSnapshot() = default;

    static VornValueSnapshot take(const QScriptValue& value);
    // Invalid for a snapshot of a value without an engine.
    QScriptValue give(QScriptEngine* target) const;

    // Both steps at once, for engines of the calling thread.
    static QScriptValue changeEngine(QScriptEngine* target, const QScriptValue& value);

private:
    enum class Kind { Invalid, Undefined, Null, Bool, Number, String, Date, Array, Object, Wrapper, Bytes, Dir,
                      FileInfo };

    struct Member
    {
        QString name;  // empty for array elements
        quint32 index = 0;
        int node = -1;
    };

    struct Node
    {
        Kind kind = Kind::Invalid;
        QVariant value;
        QPointer<QObject> object;
        quint32 length = 0;
        int data = -1;
        QVector<Member> members;
    };

    class Reader;
    class Builder;

    QVector<Node> m_nodes;
};

#endif
