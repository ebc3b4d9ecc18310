#ifndef QFONTWRAPPER_H
#define QFONTWRAPPER_H

#include <QFont>

#include "vornvaluewrapper.h"

// The script type `QFont`; the application's default font by default. Its
// instances also carry the read-only numbers `styleHint` and `style`.
class QFontWrapper : public VornValueWrapper<QFontWrapper, QFont>
{
public:
    static constexpr const char* kName = "QFont";
    static constexpr int kLength = 1;

    static QScriptValue newInstance(QScriptContext* context, QScriptEngine* engine);
    static void attachMembers(QScriptEngine* engine, QScriptValue& object);
};

#endif
