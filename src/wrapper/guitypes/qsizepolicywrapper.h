#ifndef QSIZEPOLICYWRAPPER_H
#define QSIZEPOLICYWRAPPER_H

#include <QSizePolicy>

#include "vornvaluewrapper.h"

// The script type `QSizePolicy`: horizontal and vertical policy and the
// control type; all bits zero (Fixed, Fixed, DefaultType) by default.
class QSizePolicyWrapper : public VornValueWrapper<QSizePolicyWrapper, QSizePolicy>
{
public:
    static constexpr const char* kName = "QSizePolicy";
    static constexpr int kLength = 3;

    static QScriptValue newInstance(QScriptContext* context, QScriptEngine* engine);
    static void fromScriptValue(const QScriptValue& value, QSizePolicy& out);
    // A QSizePolicy, or the horizontal and vertical policy and an optional
    // control type, each a number or a key name, from argument `first` on;
    // after an argument error the policy is left as it was.
    static void fromScriptArgs(QScriptContext* context, QSizePolicy& policy, int first);
    static void attachMembers(QScriptEngine* engine, QScriptValue& object);
    static void addConstructorProperties(QScriptEngine* engine, QScriptValue& ctor);
    static QString text(const QSizePolicy& policy);
};

#endif
