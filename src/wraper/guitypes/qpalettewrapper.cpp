/*
 * Gives scripts access to a palette's colours, brushes and current colour group. The natives take
 * a QPalette from the script's this value, and those that need a group and role first check both
 * through readGroupRole. Setters change a local copy and return it as a script value, so the
 * result carries the change. Bad arguments turn into a script TypeError through usageError. The
 * kMembers table ties script names to natives, and attachMembers passes it on for binding.
 */
#include "qpalettewrapper.h"

#include <QObject>

#include "qbrushwrapper.h"
#include "qcolorwrapper.h"

namespace {

using W = QPaletteWrapper;

// Inclusive upper bound for role numbers in readGroupRole: 20 passes, 21 is a usage error.
constexpr int kLastRole = 20;
const char* const kColorUsage = "getColor(group, role)";
const char* const kSetColorUsage = "setColor(group, role, color)";
const char* const kBrushUsage = "brush(group, role)";

QScriptValue getColor(QScriptContext* context, QScriptEngine* engine)
{
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
    // On false the error has already been thrown, so the empty value returned here carries no
    // result.
    if (!W::readGroupRole(context, 0, group, role, kColorUsage))
        return QScriptValue();
    return QColorWrapper::toScriptValueNew(engine, W::thisValue(context).color(group, role));
}

QScriptValue setColor(QScriptContext* context, QScriptEngine* engine)
{
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
    // Checked before the group and role, because readGroupRole looks at two arguments only and
    // would let a call without a colour through.
    if (context->argumentCount() < 3)
        return W::usageError(context, kSetColorUsage);
    if (!W::readGroupRole(context, 0, group, role, kSetColorUsage))
        return QScriptValue();
    QPalette palette = W::thisValue(context);
    QColor colour;
    // The colour's arguments start at index 2, after the group and the role.
    QColorWrapper::fromScriptArgs(context, colour, 2);
    palette.setColor(group, role, colour);
    return W::toScriptValue(engine, palette);
}

QScriptValue brush(QScriptContext* context, QScriptEngine* engine)
{
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
    if (!W::readGroupRole(context, 0, group, role, kBrushUsage))
        return QScriptValue();
    return QBrushWrapper::toScriptValueNew(engine, W::thisValue(context).brush(group, role));
}

// Getter and setter in one: without arguments it returns the group as a number, with one it
// returns a palette that has that group current.
QScriptValue currentColorGroup(QScriptContext* context, QScriptEngine* engine)
{
    QPalette palette = W::thisValue(context);
    if (context->argumentCount() == 0)
        return int(palette.currentColorGroup());
    const int group = context->argument(0).toInt32();
    // Numeric text is refused although it converts: '1' becomes 1 but is not a number. The
    // accepted groups run from 0 to Inactive, which is 2.
    if (!context->argument(0).isNumber() || group < 0 || group > QPalette::Inactive)
        return W::usageError(context, "setCurrentColorGroup(group)");
    palette.setCurrentColorGroup(QPalette::ColorGroup(group));
    return W::toScriptValue(engine, palette);
}

QScriptValue toString(QScriptContext* context, QScriptEngine*)
{
    return QStringLiteral("QPalette(%1)").arg(int(W::thisValue(context).currentColorGroup()));
}

const VornValueMembers::Member kMembers[] = {
    {"getColor", VornValueMembers::Method, getColor},
    {"setColor", VornValueMembers::Method, setColor},
    {"brush", VornValueMembers::Method, brush},
    {"currentColorGroup", VornValueMembers::Accessor, currentColorGroup},
    {"toString", VornValueMembers::Hidden, toString},
    {"toVariant", VornValueMembers::Hidden, W::toVariant},
};

} // namespace

// Returns what throwScript gives, so a native can throw and leave in one return statement. The
// usage text is inserted into the translated message as Latin-1. QSizePolicyWrapper reports its
// errors through this too.
QScriptValue QPaletteWrapper::usageError(QScriptContext* context, const char* usage)
{
    return FuncWrapper::throwScript(
        context, QObject::tr("некоректный вызов, ожидаются аргументы: %1").arg(QLatin1String(usage)),
        QScriptContext::TypeError);
}

// Writes group and role only on success; after false they are still uninitialised in the callers
// here, which must return at once.
bool QPaletteWrapper::readGroupRole(QScriptContext* context, int index, QPalette::ColorGroup& group,
                                    QPalette::ColorRole& role, const char* usage)
{
    const QScriptValue g = context->argument(index);
    const QScriptValue r = context->argument(index + 1);
    const int groupNumber = g.toInt32();
    const int roleNumber = r.toInt32();
    // A missing argument is undefined, not a number, so it fails here as well. Fractions are cut
    // by toInt32: a group of 1.9 is read as 1, Disabled.
    if (!g.isNumber() || !r.isNumber() || groupNumber < 0 || groupNumber > QPalette::Inactive || roleNumber < 0
        || roleNumber > kLastRole) {
        usageError(context, usage);
        return false;
    }
    group = QPalette::ColorGroup(groupNumber);
    role = QPalette::ColorRole(roleNumber);
    return true;
}

// A QPalette, or a QColor as the button colour; anything else is a usage
// error and gives the default palette.
QScriptValue QPaletteWrapper::newInstance(QScriptContext* context, QScriptEngine* engine)
{
    QPalette palette;
    // A palette is tried first and a colour only when that fails. With no argument neither is
    // tried, and the default palette stands without an error.
    if (context->argumentCount() > 0 && !read(context->argument(0), palette)) {
        QColor colour;
        if (QColorWrapper::read(context->argument(0), colour))
            palette = QPalette(colour);
        else
            usageError(context, "QPalette(), QPalette(QPalette), QPalette(QColor)");
    }
    return toScriptValueNew(engine, palette);
}

void QPaletteWrapper::attachMembers(QScriptEngine* engine, QScriptValue& object)
{
    VornValueMembers::attach(engine, object, kMembers);
}

void QPaletteWrapper::addConstructorProperties(QScriptEngine* engine, QScriptValue& ctor)
{
    FuncWrapper::setEnums(engine, ctor, QPalette::staticMetaObject, "ColorGroup");
    FuncWrapper::setEnums(engine, ctor, QPalette::staticMetaObject, "ColorRole");
}
