#ifndef QCOLORWRAPPER_H
#define QCOLORWRAPPER_H

#include <QColor>

#include "vornvaluewrapper.h"

// The script type `QColor`: components as fractions from 0 to 1; only the
// constructor takes 8-bit integers. The invalid colour by default.
class QColorWrapper : public VornValueWrapper<QColorWrapper, QColor>
{
public:
    static constexpr const char* kName = "QColor";
    static constexpr int kLength = 4;

    static QScriptValue newInstance(QScriptContext* context, QScriptEngine* engine);
    // A colour from the arguments at index: a QColor, one of Qt's colour
    // names, or three or four numbers from 0 to 255; no arguments there
    // give the invalid colour, anything else leaves `out` as it is.
    static void fromScriptArgs(QScriptContext* context, QColor& out, int index);
    // The forms of fromScriptArgs after a QColor: a colour name or three or
    // four numbers; false, with `out` as it was, when none is there.
    static bool fromNameOrNumbers(QScriptContext* context, QColor& out, int index);
    static void attachMembers(QScriptEngine* engine, QScriptValue& object);
    static void addConstructorProperties(QScriptEngine* engine, QScriptValue& ctor);
    static QString text(const QColor& colour);
};

#endif
