#ifndef QPALETTEWRAPPER_H
#define QPALETTEWRAPPER_H

#include <QPalette>

#include "vornvaluewrapper.h"

// The script type `QPalette`: colours by group and role; the application's
// default palette by default. A role above 20, or a group other than
// Active, Disabled and Inactive, is a usage error.
class QPaletteWrapper : public VornValueWrapper<QPaletteWrapper, QPalette>
{
public:
    static constexpr const char* kName = "QPalette";
    static constexpr int kLength = 1;

    static QScriptValue newInstance(QScriptContext* context, QScriptEngine* engine);
    static void attachMembers(QScriptEngine* engine, QScriptValue& object);
    static void addConstructorProperties(QScriptEngine* engine, QScriptValue& ctor);
    // The group and role at index and index + 1; false (with the usage
    // error thrown) when they are out of range.
    static bool readGroupRole(QScriptContext* context, int index, QPalette::ColorGroup& group,
                              QPalette::ColorRole& role, const char* usage);
    static QScriptValue usageError(QScriptContext* context, const char* usage);
};

#endif
