#ifndef QRECTWRAPPER_H
#define QRECTWRAPPER_H

#include <QRect>

#include "vornvaluewrapper.h"

// The script type `QRect`: an integer rectangle kept as Qt keeps it (right
// = left + width - 1), the null rectangle by default.
class QRectWrapper : public VornValueWrapper<QRectWrapper, QRect>
{
public:
    static constexpr const char* kName = "QRect";
    static constexpr int kLength = 4;

    static QScriptValue newInstance(QScriptContext* context, QScriptEngine* engine);
    // A rectangle from the arguments at index on: a QRect; four numbers
    // (left, top, width, height); then sizes and points in order, two
    // points in a row spanning the rectangle; last, the edges of a map the
    // last argument carries as its data. The null rectangle without an
    // argument there.
    static void fromScriptArgs(QScriptContext* context, QRect& out, int index);
    static void attachMembers(QScriptEngine* engine, QScriptValue& object);

private:
    static void applyNumbers(QScriptContext* context, QRect& out, int index);
    // False when an argument settled the rectangle whole.
    static bool scan(QScriptContext* context, QRect& out, int index);
    static void applyMap(const QScriptValue& argument, QRect& out);
};

#endif
