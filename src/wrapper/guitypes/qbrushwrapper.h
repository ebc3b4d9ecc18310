#ifndef QBRUSHWRAPPER_H
#define QBRUSHWRAPPER_H

#include <QBrush>

#include "vornvaluewrapper.h"

// The script type `QBrush`: a style, a colour and an optional texture; the
// empty brush (no brush style) by default.
class QBrushWrapper : public VornValueWrapper<QBrushWrapper, QBrush>
{
public:
    static constexpr const char* kName = "QBrush";
    static constexpr int kLength = 4;

    static QScriptValue newInstance(QScriptContext* context, QScriptEngine* engine);
    // A brush from the arguments at index: a QBrush, a QPixmap or QImage
    // texture, a QColor with an optional texture after it, one of Qt's
    // colour names, or three or four numbers from 0 to 255 (a number above
    // gives the invalid colour); no arguments there give the empty brush,
    // anything else leaves `out` as it is.
    static void fromScriptArgs(QScriptContext* context, QBrush& out, int index);
    static void attachMembers(QScriptEngine* engine, QScriptValue& object);
    static void addConstructorProperties(QScriptEngine* engine, QScriptValue& ctor);
};

#endif
