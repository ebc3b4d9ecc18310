#ifndef QBRUSHWRAPPER_H
#define QBRUSHWRAPPER_H

#include <QBrush>

#include "vornvaluewrapper.h"

// The script type `QBrush`: a colour and a style; the empty brush (no
// brush style) by default.
class QBrushWrapper : public VornValueWrapper<QBrushWrapper, QBrush>
{
public:
    static constexpr const char* kName = "QBrush";
    static constexpr int kLength = 4;

    static QScriptValue newInstance(QScriptContext* context, QScriptEngine* engine);
    static void attachMembers(QScriptEngine* engine, QScriptValue& object);
    static void addConstructorProperties(QScriptEngine* engine, QScriptValue& ctor);
};

#endif
