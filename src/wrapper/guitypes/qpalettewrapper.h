#ifndef QPALETTEWRAPPER_H
#define QPALETTEWRAPPER_H

#include <QPalette>

#include "vornvaluewrapper.h"

// The script type `QPalette`: brushes by colour group and role, and the
// current group; the application's default palette by default. Groups and
// roles are numbers or key names; a role above 20 is refused, since Qt
// would read past its table.
class QPaletteWrapper : public VornValueWrapper<QPaletteWrapper, QPalette>
{
public:
    static constexpr const char* kName = "QPalette";
    static constexpr int kLength = 1;

    static QScriptValue newInstance(QScriptContext* context, QScriptEngine* engine);
    // A palette from the arguments at index: a QPalette, a button colour,
    // or a button and a window colour (QColor); no arguments there give the
    // default palette. Anything else throws the usage error and leaves
    // `out` as it was.
    static void fromScriptArgs(QScriptContext* context, QPalette& out, int index);
    static void attachMembers(QScriptEngine* engine, QScriptValue& object);
    static void addConstructorProperties(QScriptEngine* engine, QScriptValue& ctor);
    // The TypeError of a call no form fits, naming the forms; the size
    // policy throws it as well.
    static QScriptValue usageError(QScriptContext* context, const char* forms);
};

#endif
