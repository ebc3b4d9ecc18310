#ifndef VORNUICOMMANDVALUE_H
#define VORNUICOMMANDVALUE_H

#include <QVariant>

class QScriptValue;

// A script's command map as the form loader reads it: the value-type
// objects in it (QSize, QPoint, QRect…) go as the values they hold, so a
// size read from the loader can be sent to it again. The engine's own
// conversion would make a map of each, which the loader takes for widget
// names.
class VornUiCommandValue
{
public:
    VornUiCommandValue() = delete;

    static QVariant fromScript(const QScriptValue& value);

private:
    static QVariant convert(const QScriptValue& value, int depth);
};

#endif
