#ifndef VORNBYTEARRAYFRAME_H
#define VORNBYTEARRAYFRAME_H

#include <QByteArray>
#include <QScriptValue>
#include <QString>

class QObject;
class QScriptable;
class VornByteArrayClass;

// What every ByteArray method shares: the bytes of the call's `this`, the
// new arrays it returns and the script errors it throws. Called on
// something without bytes, a method gets the frame's own store, emptied
// first, after a logged error.
class VornByteArrayFrame
{
public:
    // `call` is the prototype whose slot runs; `sender` names the log lines;
    // `byteArrays` is the class whose instances the slots run on.
    VornByteArrayFrame(const QScriptable* call, QObject* sender, const VornByteArrayClass* byteArrays);

    QByteArray* thisBytes();
    // Empties the bytes of `this`, appends these and returns `this`.
    QScriptValue replaceThis(const QByteArray& bytes);
    // An object of the script class of `this` holding a copy of the bytes.
    QScriptValue newByteArray(const QByteArray& bytes) const;
    // A TypeError in the calling script; without one the text is logged and
    // the result is false.
    QScriptValue throwScript(const QString& text) const;
    // The error of a size above the largest a script may give an array.
    QScriptValue refuseSize(qint64 size) const;
    // Its text, the size written as the script gave it.
    static QString sizeRefusal(const QString& size);
    // The error of a result that could not be allocated, and its text.
    QScriptValue refuseAllocation() const;
    static QString allocationRefusal();
    // The bytes of a data argument, or false after throwing its refusal.
    bool argumentBytes(const QScriptValue& value, QByteArray& bytes, QScriptValue& error) const;
    // "file:line function()" of the running script.
    QString scriptLocation() const;

private:
    QScriptValue throwRange(const QString& text, const char* function) const;

    const QScriptable* m_call;
    QObject* m_sender;
    const VornByteArrayClass* m_byteArrays;
    QByteArray m_fallback;
};

#endif
