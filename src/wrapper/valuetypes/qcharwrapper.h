#ifndef QCHARWRAPPER_H
#define QCHARWRAPPER_H

#include <QChar>

#include "vornvaluewrapper.h"

// The script type `QChar`: one UTF-16 code unit with Qt's Unicode answers.
// The constructor ends in the in-place conversion, so the accessors'
// writes run it with the instance as this-object.
class QCharWrapper : public VornValueWrapper<QCharWrapper, QChar>
{
public:
    static constexpr const char* kName = "QChar";
    static constexpr int kLength = 1;

    static QScriptValue newInstance(QScriptContext* context, QScriptEngine* engine);
    static void attachMembers(QScriptEngine* engine, QScriptValue& object);
};

#endif
