/*
 * Builds a tree of script objects from XML configuration and answers lookups in it by a path of
 * names. extendByXmlElement first copies an element's attributes, then goes through its children:
 * plain ones become nested objects and recurse, while those with a script or eval attribute are
 * evaluated in the engine. The C++ objects for nested elements exist only while the tree is read;
 * the script objects hanging from configObject are what configValue walks later. Paths are
 * resolved against the directory given at construction.
 */
#include "vornxmlextendableobject.h"

#include <QDomNamedNodeMap>

#include "funcwrapper.h"
#include "vornlog.h"
#include "vornpaths.h"
#include "vornsourcepositions.h"

namespace {

// Path lookups log their misses only at the most verbose level.
constexpr int kLookupLogLevel = 8;

} // namespace

VornXmlExtendableObject::VornXmlExtendableObject(QObject* parent, QScriptEngine* engine, const QDir& dir)
    : QObject(parent)
    , engine(engine)
    , postDir(dir)
{
    // Only an object nested in another one gets a fresh configObject here. A root starts without
    // one, and until it is assigned, lookups find nothing and attributes have no script object to
    // go to.
    if (engine && qobject_cast<VornXmlExtendableObject*>(parent))
        configObject = engine->newObject();
}

VornXmlExtendableObject::~VornXmlExtendableObject() = default;

// Takes up to five names and stops at the first empty one, so ("a", "", "c") looks up "a" alone.
// It hides QObject::property, which has to be named in full to read a dynamic property.
QString VornXmlExtendableObject::property(QString a0, QString a1, QString a2, QString a3, QString a4)
{
    QStringList path;
    for (const QString& name : {a0, a1, a2, a3, a4}) {
        if (name.isEmpty())
            break;
        path << name;
    }
    return configValue(path);
}

QString VornXmlExtendableObject::configValue(const QStringList& path) const
{
    if (!engine || path.isEmpty())
        return QString();
    QScriptValue value = configObject;
    for (const QString& name : path) {
        // toObject gives an invalid value for a missing, undefined or null property, which ends
        // the walk with an empty string. Primitives are wrapped, so for {http: {port: 80}} the
        // path http, port yields "80".
        value = engine->toObject(value.property(name));
        if (!value.isValid()) {
            VLOG_FROM(const_cast<VornXmlExtendableObject*>(this), __FILE__, "property",
                      QStringLiteral("value is invalid: '%1'").arg(name), kLookupLogLevel);
            return QString();
        }
    }
    return value.toString();
}

QDir VornXmlExtendableObject::getPostDir()
{
    return postDir;
}

QString VornXmlExtendableObject::getAbsPath(QString path)
{
    return absolutePathInDir(path, postDir);
}

QString VornXmlExtendableObject::getRelPath(QString path)
{
    const QString relative = relativePathInDir(path, postDir);
    // An absolute path or one that starts with a dot, such as "../a.xml", is returned as it is;
    // "conf/a.xml" becomes "./conf/a.xml" and an empty one "./".
    if (!relative.isEmpty() && (QDir::isAbsolutePath(relative) || relative.startsWith(QLatin1Char('.'))))
        return relative;
    return QStringLiteral("./") + relative;
}

void VornXmlExtendableObject::extendByXmlElement(QScriptValue parentValue, const QDomElement& element,
                                                 const QString& fileName)
{
    if (!engine)
        return;
    // Attributes come first, so a child element with the same name as an attribute replaces it in
    // configObject.
    applyAttributes(element);
    QList<VornXmlExtendableObject*> nested;
    for (QDomElement child = element.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const bool hasScript = child.hasAttribute(QStringLiteral("script"));
        const bool hasEval = child.hasAttribute(QStringLiteral("eval"));
        if (!hasScript && !hasEval) {
            auto* object = new VornXmlExtendableObject(this, engine, postDir);
            object->setObjectName(child.tagName());
            // Linked before the child is read, so a script that runs further down can already
            // reach it through its parent. Of two siblings with the same tag name the later one
            // replaces the earlier.
            configObject.setProperty(child.tagName(), object->configObject, QScriptValue::KeepExistingFlags);
            object->extendByXmlElement(configObject, child, fileName);
            nested << object;
            continue;
        }
        // Such a child is not descended into, so its own children and other attributes are not
        // read. With both attributes present, script runs before eval.
        if (hasScript)
            applyTag(parentValue, child, fileName, "script");
        if (hasEval)
            applyTag(parentValue, child, fileName, "eval");
    }
    // Frees only the C++ side; the script objects live on because configObject refers to them.
    qDeleteAll(nested);
}

void VornXmlExtendableObject::applyAttributes(const QDomElement& element)
{
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr attribute = attributes.item(i).toAttr();
        const QString name = attribute.name();
        const QString value = attribute.value();
        // Each attribute is stored twice, as a dynamic property of this QObject and as a string
        // property of configObject. For a nested element only the second outlives the reading.
        setProperty(name.toLocal8Bit().constData(), value);
        configObject.setProperty(name, value, QScriptValue::KeepExistingFlags);
    }
}

// A `script` tag is an expression whose value becomes a hidden property of
// parentValue; an `eval` tag is a program run for its effects.
void VornXmlExtendableObject::applyTag(QScriptValue& parentValue, const QDomElement& child,
                                       const QString& fileName, const char* kind)
{
    const bool expression = qstrcmp(kind, "script") == 0;
    const QString text = child.attribute(QLatin1String(kind));
    // The parentheses make the text an expression: without them "{a: 1}" would be read as a block
    // and not as an object.
    const QString program = expression ? QStringLiteral("(") + text + QStringLiteral(")") : text;
    const QString programName = QStringLiteral("%1->%2->%3").arg(fileName, child.tagName(), QLatin1String(kind));
    // Line from which errors are counted: for a text of 3 lines in an element at lineNumber 10 it
    // is 10 - 3 = 7.
    const int firstLine = child.lineNumber() - text.split(QLatin1Char('\n')).size();
    const QScriptValue result =
        engine->evaluate(VornSourcePositions::expand(program, programName, firstLine), programName, firstLine);
    if (engine->hasUncaughtException()) {
        const QString error = result.toString();
        int line = -1;
        FuncWrapper::infoDebugJs(engine->currentContext(), engine, line);
        VLOG_FROM(logSender(), __FILE__, "extendByXmlElement",
                  QStringLiteral("%1%2 tag '%3 %4': %5")
                      .arg(tr("конфигурационный файл:")).arg(line).arg(child.tagName(), QLatin1String(kind), error),
                  LogFailure);
        // Cleared so that the failure stays with this tag: the property is not set, and reading
        // goes on with the next one.
        engine->clearExceptions();
        return;
    }
    // Hidden from for-in loops but still found by name. The value lands in parentValue, not in
    // configObject: reading <a><b script="1+1"/></a> sets b to 2 on the object passed in for a.
    if (expression)
        parentValue.setProperty(child.tagName(), result, QScriptValue::SkipInEnumeration);
}

// Nested configuration objects report through the object that owns the
// configuration (the post).
QObject* VornXmlExtendableObject::logSender()
{
    QObject* sender = this;
    // Stops at the topmost object of this class, whose parent is null or of another class.
    while (qobject_cast<VornXmlExtendableObject*>(sender->parent()))
        sender = sender->parent();
    return sender;
}
