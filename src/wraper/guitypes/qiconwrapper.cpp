/*
 * Gives scripts QIcon values and the icon theme settings. The theme functions work on QIcon's
 * static state, so a change through one icon object holds for the whole application, whereas
 * availableSizes and isDetached read the icon in this. Construction goes through the shared
 * picture code, and attachOwnMembers() adds only the members that icons alone have.
 */
#include "qiconwrapper.h"

#include "vornpicturemembers.h"

namespace {

using W = QIconWrapper;

// getThemeName and setThemeName: a text names the theme.
QScriptValue themeName(QScriptContext* context, QScriptEngine*)
{
    // The argument count decides between reading and setting, not the name called: setThemeName()
    // without arguments returns the name, and getThemeName("x") sets it. A non-text argument is
    // ignored.
    if (context->argumentCount() == 0)
        return QIcon::themeName();
    if (context->argument(0).isString())
        QIcon::setThemeName(context->argument(0).toString());
    return context->thisObject();
}

// getThemeSearchPaths and setThemeSearchPaths: an array of texts, or one
// text; anything else changes nothing.
QScriptValue themeSearchPaths(QScriptContext* context, QScriptEngine* engine)
{
    if (context->argumentCount() == 0)
        return qScriptValueFromSequence(engine, QIcon::themeSearchPaths());
    // Setting replaces the whole list, so one text leaves just that single path.
    const QScriptValue paths = context->argument(0);
    if (paths.isArray())
        QIcon::setThemeSearchPaths(qscriptvalue_cast<QStringList>(paths));
    else if (paths.isString())
        QIcon::setThemeSearchPaths({paths.toString()});
    return context->thisObject();
}

QScriptValue availableSizes(QScriptContext* context, QScriptEngine* engine)
{
    const QList<QSize> sizes = W::thisValue(context).availableSizes();
    // An icon without fixed sizes gives an empty array, not null.
    QScriptValue array = engine->newArray(uint(sizes.size()));
    for (int i = 0; i < sizes.size(); ++i)
        array.setProperty(quint32(i), QSizeWrapper::toScriptValueNew(engine, sizes.at(i)));
    return array;
}

QScriptValue isDetached(QScriptContext* context, QScriptEngine*)
{
    return W::thisValue(context).isDetached();
}

QScriptValue hasThemeIcon(QScriptContext* context, QScriptEngine*)
{
    return QIcon::hasThemeIcon(context->argument(0).toString());
}

QScriptValue fromTheme(QScriptContext* context, QScriptEngine* engine)
{
    // A name the theme lacks yields an empty icon object, not a script null, so a script should
    // ask hasThemeIcon first.
    return W::toScriptValueNew(engine, QIcon::fromTheme(context->argument(0).toString()));
}

// The get and set names share one native, so both must stay mapped to functions that handle either
// use.
const VornValueMembers::Member kIconMembers[] = {
    {"getThemeName", VornValueMembers::Method, themeName},
    {"setThemeName", VornValueMembers::Method, themeName},
    {"getThemeSearchPaths", VornValueMembers::Method, themeSearchPaths},
    {"setThemeSearchPaths", VornValueMembers::Method, themeSearchPaths},
    {"availableSizes", VornValueMembers::Method, availableSizes},
    {"isDetached", VornValueMembers::Method, isDetached},
    {"hasThemeIcon", VornValueMembers::Method, hasThemeIcon},
    {"fromTheme", VornValueMembers::Method, fromTheme},
};

} // namespace

QScriptValue QIconWrapper::newInstance(QScriptContext* context, QScriptEngine* engine)
{
    return toScriptValueNew(engine, fromConstructorArgs(context));
}

void QIconWrapper::attachOwnMembers(QScriptEngine* engine, QScriptValue& object)
{
    VornValueMembers::attach(engine, object, kIconMembers);
}

// The shared members are defined beside their natives.
template class VornPictureWrapper<QIconWrapper, QIcon>;
