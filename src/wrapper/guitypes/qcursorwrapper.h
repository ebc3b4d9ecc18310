#ifndef QCURSORWRAPPER_H
#define QCURSORWRAPPER_H

#include <QCursor>

#include "vornvaluewrapper.h"

// The script type `QCursor`, the arrow by default. The constructor also
// carries the `CursorShape` enum object, the pointer's position and the
// screen functions.
class QCursorWrapper : public VornValueWrapper<QCursorWrapper, QCursor>
{
public:
    static constexpr const char* kName = "QCursor";
    static constexpr int kLength = 3;

    static QScriptValue newInstance(QScriptContext* context, QScriptEngine* engine);
    // The cursor of a picture or cursor object at index; x and y numbers
    // after it, or in its place, move the mouse pointer. A shape number is
    // not read: shapes are the `shape` accessor's.
    static void fromScriptArgs(QScriptContext* context, QCursor& out, int index);
    // A pixmap cursor of a picture that is not null (the hot spot in its
    // middle), a copy of a cursor; `out` as it was for anything else.
    static void fromVariant(const QVariant& held, QCursor& out);
    static void attachMembers(QScriptEngine* engine, QScriptValue& object);
    static void addConstructorProperties(QScriptEngine* engine, QScriptValue& ctor);
    static QScriptValue pos(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue shape(QScriptContext* context, QScriptEngine* engine);
    // The primary screen, left to the application: the post never owns it.
    static QScriptValue screen(QScriptContext* context, QScriptEngine* engine);
};

#endif
