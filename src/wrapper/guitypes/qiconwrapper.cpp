/*
 * Builds script icons from files, theme icons and held pictures, and reaches the process-wide icon
 * theme. The constructor and load both go through fromScriptArgs, which sorts the arguments by
 * kind and passes them to addVariant, addNamed or addElements. Those helpers only add to the icon,
 * so load extends what is there while the constructor starts from a null icon. In the other
 * direction, save turns the icon into a pixmap and writes that.
 */
#include "qiconwrapper.h"

#include <QFile>

#include "vornheldpicture.h"
#include "vornpicturemembers.h"

namespace {

using W = QIconWrapper;

// getThemeName and setThemeName: a text names the theme.
QScriptValue themeName(QScriptContext* context, QScriptEngine*)
{
    // Both script names run this function, so the argument count alone separates reading from
    // writing: setThemeName() without an argument reads.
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
    const QScriptValue paths = context->argument(0);
    // The cast turns the array's elements into a QStringList, which replaces the whole list of
    // search paths.
    if (paths.isArray())
        QIcon::setThemeSearchPaths(qscriptvalue_cast<QStringList>(paths));
    else if (paths.isString())
        QIcon::setThemeSearchPaths({paths.toString()});
    return context->thisObject();
}

QScriptValue availableSizes(QScriptContext* context, QScriptEngine* engine)
{
    // Qt's defaults here are the Normal mode and Off state, the same pair under which the helpers
    // below add pictures.
    const QList<QSize> sizes = W::thisValue(context).availableSizes();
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
    return W::toScriptValueNew(engine, QIcon::fromTheme(context->argument(0).toString()));
}

// A plain script array is an object too, but it holds no data. It therefore fails here, which lets
// fromScriptArgs test for held values first and still reach its array branch.
bool holdsValue(const QScriptValue& value)
{
    return value.isObject() && value.data().toVariant().isValid();
}

// A file when one of that name exists, else the theme's icon of that name.
void addNamed(const QString& name, QIcon& icon)
{
    // The file test comes first, so a file hides a theme icon of the same name.
    if (QFile::exists(name)) {
        icon.addFile(name, QSize(), QIcon::Normal, QIcon::Off);
        return;
    }
    // An unknown theme name gives a null icon, and nothing is added. A known one is reduced to a
    // single pixmap, since a QIcon takes in files and pixmaps but not another icon.
    const QIcon themed = QIcon::fromTheme(name);
    if (!themed.isNull())
        icon.addPixmap(VornPictureTraits<QIcon>::pixmap(themed), QIcon::Normal, QIcon::Off);
}

// The elements in order, up to the first that is neither a picture nor a
// text.
void addElements(const QScriptValue& array, QIcon& icon)
{
    // No length is needed: the property past the end is undefined, which ends the loop. A gap or a
    // number ends it as well, so ["a.png", 5, "b.png"] gives only a.png.
    for (quint32 i = 0;; ++i) {
        const QScriptValue element = array.property(i);
        if (holdsValue(element))
            W::addVariant(element.data().toVariant(), icon);
        else if (element.isString())
            addNamed(element.toString(), icon);
        else
            return;
    }
}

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
    QIcon icon;
    fromScriptArgs(context, icon, 0);
    return toScriptValueNew(engine, icon);
}

void QIconWrapper::fromScriptArgs(QScriptContext* context, QIcon& icon, int first)
{
    // An argument of no known kind is skipped and the later ones still count, unlike in
    // addElements: (5, "a.png") adds a.png.
    for (int i = first; i < context->argumentCount(); ++i) {
        const QScriptValue argument = context->argument(i);
        if (holdsValue(argument))
            addVariant(argument.data().toVariant(), icon);
        else if (argument.isString())
            addNamed(argument.toString(), icon);
        else if (argument.isArray())
            addElements(argument, icon);
    }
}

void QIconWrapper::addVariant(const QVariant& held, QIcon& icon)
{
    const QPixmap pixmap = VornHeldPicture::pixmap(held);
    if (!pixmap.isNull())
        icon.addPixmap(pixmap, QIcon::Normal, QIcon::Off);
}

QScriptValue QIconWrapper::save(QScriptContext* context, QScriptEngine* engine)
{
    // Only a real text counts as a name; converting a missing argument would give the file name
    // "undefined".
    const QString name = context->argument(0).isString() ? context->argument(0).toString() : QString();
    // The bytes stay in a local because save gets a bare pointer into them.
    const QByteArray format = context->argument(1).isString() ? context->argument(1).toString().toLatin1() : QByteArray();
    const int quality = context->argument(2).isNumber() ? context->argument(2).toInt32() : -1;
    const QPixmap picture = VornPictureTraits<QIcon>::pixmap(thisValue(context));
    // The name is tested first, so nothing is written without one. A null format lets Qt choose by
    // the file's suffix, and a quality of -1 means its default.
    if (name.isEmpty() || !picture.save(name, format.isEmpty() ? nullptr : format.constData(), quality))
        return false;
    return QImageWrapper::toScriptValueNew(engine, picture.toImage());
}

QScriptValue QIconWrapper::load(QScriptContext* context, QScriptEngine* engine)
{
    // This is a copy, and the icon detaches when a picture is added, so the result has to go
    // through toScriptValue.
    QIcon icon = thisValue(context);
    fromScriptArgs(context, icon, 0);
    return toScriptValue(engine, icon);
}

void QIconWrapper::attachOwnMembers(QScriptEngine* engine, QScriptValue& object)
{
    VornValueMembers::attach(engine, object, kIconMembers);
}

// The shared members are defined beside their natives.
template class VornPictureWrapper<QIconWrapper, QIcon>;
