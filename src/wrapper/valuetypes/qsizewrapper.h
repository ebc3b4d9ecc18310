#ifndef QSIZEWRAPPER_H
#define QSIZEWRAPPER_H

#include <QSize>

#include "vornvaluewrapper.h"

// The script type `QSize`: width and height, the invalid (-1, -1) by
// default.
class QSizeWrapper : public VornValueWrapper<QSizeWrapper, QSize>
{
public:
    static constexpr const char* kName = "QSize";
    static constexpr int kLength = 2;

    static QScriptValue newInstance(QScriptContext* context, QScriptEngine* engine);
    // A size from the arguments at index: a QSize, two numbers, or the
    // "width" and "height" of a map an argument carries as its data;
    // (-1, -1) without an argument there.
    static void fromScriptArgs(QScriptContext* context, QSize& out, int index);
    static void attachMembers(QScriptEngine* engine, QScriptValue& object);
};

#endif
