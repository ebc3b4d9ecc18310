/*
 * Wraps QPalette for scripts and checks group and role arguments before they reach Qt.
 * enumArgument turns a number or key name into an int, placeOf combines one or two of them into a
 * place, and the getter and setter templates read or write the brush there. A colour is stored as
 * a solid brush, so the colour and brush methods work on the same entries. Arguments that name no
 * place raise a script TypeError listing the accepted forms.
 */
#include "qpalettewrapper.h"

#include <QMetaEnum>
#include <QObject>

#include <optional>

#include "qbrushwrapper.h"
#include "qcolorwrapper.h"

namespace {

using W = QPaletteWrapper;

// These texts are named arrays because getter and setter take them as template arguments, where a
// string literal is not allowed.
constexpr char kNewForms[] = "(QPalette), (QColor), (QColor, QColor)";
constexpr char kGetColorForms[] = "getColor(ColorGroup, ColorRole), getColor(ColorRole)";
constexpr char kGetBrushForms[] = "getBrush(ColorGroup, ColorRole), getBrush(ColorRole)";
constexpr char kSetColorForms[] = "setColor(ColorGroup, ColorRole, QColor), setColor(ColorRole, QColor)";
constexpr char kSetBrushForms[] = "setBrush(ColorGroup, ColorRole, QBrush), setBrush(ColorRole, QBrush)";
constexpr char kCurrentGroupForms[] = "setCurrentColorGroup(ColorGroup)";

QMetaEnum groups()
{
    return QMetaEnum::fromType<QPalette::ColorGroup>();
}

QMetaEnum roles()
{
    return QMetaEnum::fromType<QPalette::ColorRole>();
}

// A group or role: a number, or key names of the enum (-1 for a name it
// does not know); no value for any other kind of argument.
std::optional<int> enumArgument(const QScriptValue& argument, const QMetaEnum& keys)
{
    // The number is wrapped into 0 to 65535, so -1 arrives as 65535 and, as a role, fails
    // placeOf's upper bound and not its test for negatives.
    if (argument.isNumber())
        return argument.toUInt16();
    // "Button" gives 1 as a role. The -1 for an unknown name can't be confused with a number,
    // which is never negative here.
    if (argument.isString())
        return keys.keysToValue(argument.toString().toLocal8Bit().constData());
    return std::nullopt;
}

// The fields have no initial values; they may be read only after placeOf has returned true.
struct Place
{
    QPalette::ColorGroup group;
    QPalette::ColorRole role;
};

// The place the first `count` arguments name: (role) in the implied group,
// or (group, role). Groups Qt does not know it takes as Active; a role past
// the last would be read beyond the palette's table.
bool placeOf(QScriptContext* context, int count, QPalette::ColorGroup implied, Place& out)
{
    // Other counts are turned away before any argument is read. That includes the -1 and 0 that
    // setter passes when it was called with no argument or with one.
    if (count != 1 && count != 2)
        return false;
    // ("Disabled", "Button") gives group 1 and role 1; ("Button") alone gives the implied group
    // and role 1.
    const std::optional<int> group =
        count == 1 ? std::optional<int>(implied) : enumArgument(context->argument(0), groups());
    // The role is the last of the counted arguments: number 0 when it stands alone, number 1 after
    // a group.
    const std::optional<int> role = enumArgument(context->argument(count - 1), roles());
    // The empty optionals are tested before their values are read. The tests for negatives refuse
    // unknown key names.
    if (!group || *group < 0 || !role || *role < 0 || *role > QPalette::PlaceholderText)
        return false;
    out = {QPalette::ColorGroup(*group), QPalette::ColorRole(*role)};
    return true;
}

// Only the colour is kept; a pattern or texture of the brush is dropped.
QColor colourOf(const QBrush& brush)
{
    return brush.color();
}

// Hands the brush back unchanged, so that getter can serve whole brushes with the same code as
// colours.
QBrush brushOf(const QBrush& brush)
{
    return brush;
}

// getColor and getBrush: the brush at the place, or a part of it, as a new
// value of its type.
template <typename VW, typename V, V (*Part)(const QBrush&), const char* Forms>
QScriptValue getter(QScriptContext* context, QScriptEngine* engine)
{
    Place place;
    // Without a group the implied one is Current, which Qt resolves to the palette's own current
    // group when the brush is read.
    if (!placeOf(context, context->argumentCount(), QPalette::Current, place))
        return W::usageError(context, Forms);
    return VW::toScriptValueNew(engine, Part(W::thisValue(context).brush(place.group, place.role)));
}

// Has the same signature as QBrushWrapper::read, so setter can take either. `out` changes only
// when a colour was read.
bool solidBrushOf(const QScriptValue& value, QBrush& out)
{
    QColor colour;
    if (!QColorWrapper::read(value, colour))
        return false;
    out = QBrush(colour, Qt::SolidPattern);
    return true;
}

// setColor and setBrush: the brush the last argument gives, at the place
// the ones before name; All sets every group.
template <bool (*Read)(const QScriptValue&, QBrush&), const char* Forms>
QScriptValue setter(QScriptContext* context, QScriptEngine* engine)
{
    // The value comes last and the place before it: in setColor("Active", "Button", colour), last
    // is 2, arguments 0 and 1 name the place and argument 2 is the colour.
    const int last = context->argumentCount() - 1;
    Place place;
    QBrush brush;
    // The order matters: placeOf refuses a `last` of -1, so the value is not read at that index.
    // After an error the script's palette is as it was.
    if (!placeOf(context, last, QPalette::All, place) || !Read(context->argument(last), brush))
        return W::usageError(context, Forms);
    QPalette palette = W::thisValue(context);
    palette.setBrush(place.group, place.role, brush);
    return W::toScriptValue(engine, palette);
}

// The role methods and the one-argument getters read the current group, so
// it is only ever Active, Disabled or Inactive.
QScriptValue currentColorGroup(QScriptContext* context, QScriptEngine* engine)
{
    QPalette palette = W::thisValue(context);
    // Reading gives the key as text, such as "Disabled", while setting takes a number or a name;
    // the text read can be passed back.
    if (context->argumentCount() == 0)
        return QLatin1String(groups().valueToKey(palette.currentColorGroup()));
    const std::optional<int> group = enumArgument(context->argument(0), groups());
    // Active to Inactive is 0 to 2, so the test refuses Current, All and the -1 of an unknown
    // name. An argument that is neither number nor text has no value and changes nothing.
    if (group && (*group < QPalette::Active || *group > QPalette::Inactive))
        return W::usageError(context, kCurrentGroupForms);
    if (group)
        palette.setCurrentColorGroup(QPalette::ColorGroup(*group));
    return W::toScriptValue(engine, palette);
}

// The role is fixed at compile time by the table below, so unlike in getter there is no argument
// to check.
template <QPalette::ColorRole Role>
QScriptValue roleBrush(QScriptContext* context, QScriptEngine* engine)
{
    return QBrushWrapper::toScriptValueNew(engine, W::thisValue(context).brush(QPalette::Current, Role));
}

QScriptValue toString(QScriptContext* context, QScriptEngine*)
{
    // The group appears as its number, not its key: an untouched palette gives QPalette(0).
    return QStringLiteral("QPalette(%1)").arg(int(W::thisValue(context).currentColorGroup()));
}

// foreground and windowText read the same role, as do background and window.
const VornValueMembers::Member kMembers[] = {
    {"currentColorGroup", VornValueMembers::Accessor, currentColorGroup},
    {"getColor", VornValueMembers::Method, getter<QColorWrapper, QColor, colourOf, kGetColorForms>},
    {"setColor", VornValueMembers::Method, setter<solidBrushOf, kSetColorForms>},
    {"getBrush", VornValueMembers::Method, getter<QBrushWrapper, QBrush, brushOf, kGetBrushForms>},
    {"setBrush", VornValueMembers::Method, setter<QBrushWrapper::read, kSetBrushForms>},
    {"foreground", VornValueMembers::Method, roleBrush<QPalette::WindowText>},
    {"windowText", VornValueMembers::Method, roleBrush<QPalette::WindowText>},
    {"button", VornValueMembers::Method, roleBrush<QPalette::Button>},
    {"light", VornValueMembers::Method, roleBrush<QPalette::Light>},
    {"dark", VornValueMembers::Method, roleBrush<QPalette::Dark>},
    {"mid", VornValueMembers::Method, roleBrush<QPalette::Mid>},
    {"text", VornValueMembers::Method, roleBrush<QPalette::Text>},
    {"base", VornValueMembers::Method, roleBrush<QPalette::Base>},
    {"alternateBase", VornValueMembers::Method, roleBrush<QPalette::AlternateBase>},
    {"toolTipBase", VornValueMembers::Method, roleBrush<QPalette::ToolTipBase>},
    {"toolTipText", VornValueMembers::Method, roleBrush<QPalette::ToolTipText>},
    {"background", VornValueMembers::Method, roleBrush<QPalette::Window>},
    {"window", VornValueMembers::Method, roleBrush<QPalette::Window>},
    {"midlight", VornValueMembers::Method, roleBrush<QPalette::Midlight>},
    {"brightText", VornValueMembers::Method, roleBrush<QPalette::BrightText>},
    {"buttonText", VornValueMembers::Method, roleBrush<QPalette::ButtonText>},
    {"shadow", VornValueMembers::Method, roleBrush<QPalette::Shadow>},
    {"highlight", VornValueMembers::Method, roleBrush<QPalette::Highlight>},
    {"highlightedText", VornValueMembers::Method, roleBrush<QPalette::HighlightedText>},
    {"link", VornValueMembers::Method, roleBrush<QPalette::Link>},
    {"linkVisited", VornValueMembers::Method, roleBrush<QPalette::LinkVisited>},
    {"toString", VornValueMembers::Hidden, toString},
    {"toVariant", VornValueMembers::Hidden, W::toVariant},
};

} // namespace

QScriptValue QPaletteWrapper::usageError(QScriptContext* context, const char* forms)
{
    // The result of throwScript is passed on so that a native can raise the error and return in
    // one statement.
    return FuncWrapper::throwScript(
        context, QObject::tr("некоректный вызов, ожидаются аргументы: %1").arg(QLatin1String(forms)),
        QScriptContext::TypeError);
}

QScriptValue QPaletteWrapper::newInstance(QScriptContext* context, QScriptEngine* engine)
{
    QPalette palette;
    fromScriptArgs(context, palette, 0);
    return toScriptValueNew(engine, palette);
}

void QPaletteWrapper::fromScriptArgs(QScriptContext* context, QPalette& out, int index)
{
    const int count = context->argumentCount() - index;
    // No argument resets `out` to the default palette, whatever it held before.
    if (count <= 0) {
        out = QPalette();
        return;
    }
    const QScriptValue first = context->argument(index);
    QColor button;
    QColor window;
    if (read(first, out))
        return;
    if (QColorWrapper::read(first, button)) {
        // From a single colour Qt derives the whole palette, taking it as the button colour. With
        // two, the second is the window colour, and further arguments are not read.
        if (count == 1) {
            out = QPalette(button);
            return;
        }
        if (QColorWrapper::read(context->argument(index + 1), window)) {
            out = QPalette(button, window);
            return;
        }
    }
    // Reached when the first argument is neither palette nor colour, or the second is no colour.
    // The function returns nothing, so the caller carries on with what `out` holds.
    usageError(context, kNewForms);
}

void QPaletteWrapper::attachMembers(QScriptEngine* engine, QScriptValue& object)
{
    VornValueMembers::attach(engine, object, kMembers);
}

void QPaletteWrapper::addConstructorProperties(QScriptEngine* engine, QScriptValue& ctor)
{
    // Both enums come from the meta-object of QPalette, where groups() and roles() also look up
    // key names, so the two ways of naming a place agree.
    FuncWrapper::setFlags(engine, ctor, QPalette::staticMetaObject, "ColorRole");
    FuncWrapper::setFlags(engine, ctor, QPalette::staticMetaObject, "ColorGroup");
}
