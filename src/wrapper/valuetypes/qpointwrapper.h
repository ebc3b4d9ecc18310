#ifndef QPOINTWRAPPER_H
#define QPOINTWRAPPER_H

#include <QPoint>

#include "vornvaluewrapper.h"

// The script type `QPoint`: an integer point (x, y), (0, 0) by default.
class QPointWrapper : public VornValueWrapper<QPointWrapper, QPoint>
{
public:
    static constexpr const char* kName = "QPoint";
    static constexpr int kLength = 2;

    static QScriptValue newInstance(QScriptContext* context, QScriptEngine* engine);
    // A point from the arguments at index: a QPoint, or two values read
    // as integers; otherwise `out` stays as it is.
    static void fromScriptArgs(QScriptContext* context, QPoint& out, int index);
    static void attachMembers(QScriptEngine* engine, QScriptValue& object);
};

#endif
