/*
 * Converts XML to a script value in steps that each can refuse the input. The script entry points
 * sort their arguments in callEntry and hand them to xml2obj, which reads a file, or to
 * xmlString2obj, which takes the text itself. Both continue in checkedConvert, where the nesting
 * is checked before the recursive conversion may start, and then in convert. Whether the engine is
 * evaluating decides the outcome: a running script gets a parsed value or an exception, any other
 * caller gets JSON text or false and a log line.
 */
#include "vornpostxml.h"

#include <QDir>
#include <QFile>
#include <QXmlStreamReader>

#include "funcwrapper.h"
#include "vornlog.h"
#include "vornpaths.h"
#include "vorntext.h"
#include "xml2json.h"
#include "xmlnesting.h"

namespace {

const char kXml2objUsage[] =
    "xml2obj(String pathToXmlFile)  or  xml2obj(String pathToXmlFile, bool numericSupport)  or  "
    "xml2obj(String pathToXmlFile, bool numericSupport, bool booleanSupport)  or  "
    "xml2obj(String pathToXmlFile, String textAdditionalName)  or  "
    "xml2obj(String pathToXmlFile, String attributeNamePrefix)";
const char kXmlString2objUsage[] =
    "xmlString2obj(String xmlString)  or  xmlString2obj(String xmlString, bool numericSupport)  or  "
    "xmlString2obj(String xmlString, bool numericSupport, bool booleanSupport)  or  "
    "xmlString2obj(String xmlString, String textAdditionalName)  or  "
    "xmlString2obj(String xmlString, String attributeNamePrefix)";

// Read without recursion: a document tree would be built and torn down
// level by level.
bool isWellFormed(const QString& xml)
{
    QXmlStreamReader reader(xml);
    // With namespace processing off, a prefixed name such as a:b passes without a declaration of
    // its prefix.
    reader.setNamespaceProcessing(false);
    // atEnd also turns true on an error, so the loop stops at the first one; a text that breaks
    // off early counts as an error too.
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

struct XmlArguments
{
    QString source;
    Xml2JsonSettings settings;
};

// Arguments in any order: the non-empty strings are the source, the text
// member name and the attribute prefix; the first two booleans or numbers
// switch numbers and booleans.
XmlArguments scanArguments(QScriptContext* context)
{
    // Strings and switches are counted apart, so ("a.xml", true, "txt", false) gives source
    // "a.xml", text member name "txt", numbers on and booleans off. Arguments of other types, a
    // fourth string and a third switch are ignored.
    XmlArguments a;
    int strings = 0;
    int switches = 0;
    for (int i = 0; i < context->argumentCount(); ++i) {
        const QScriptValue arg = context->argument(i);
        if (arg.isString()) {
            const QString text = arg.toString();
            // An empty string does not use up a place: in ("", "a.xml") the source is "a.xml".
            if (text.isEmpty())
                continue;
            if (strings == 0)
                a.source = text;
            else if (strings == 1)
                a.settings.textAdditionalName = text.toStdString();
            else if (strings == 2)
                a.settings.attributeNamePrefix = text.toStdString();
            ++strings;
        } else if (arg.isBool() || arg.isNumber()) {
            // A number counts by its truth value: 0 switches off, 1 switches on.
            if (switches == 0)
                a.settings.numericSupport = arg.toBool();
            else if (switches == 1)
                a.settings.booleanSupport = arg.toBool();
            ++switches;
        }
    }
    return a;
}

// Reads defDirs from the script global "post" of the calling engine, so no post object is needed
// here. Gives an empty string when post is not an object or defDirs is not a string; the caller
// then falls back to the current directory.
QString postDefaultDir(QScriptEngine* engine)
{
    const QScriptValue post = engine->globalObject().property(QStringLiteral("post"));
    const QScriptValue dirs = post.isObject() ? post.property(QStringLiteral("defDirs")) : QScriptValue();
    return dirs.isString() ? dirs.toString() : QString();
}

// Common path of both script functions; they differ only in the usage text and in work. A call
// with no argument or without a non-empty string ends in a TypeError that shows the usage, so work
// is never handed an empty source.
QScriptValue callEntry(QScriptContext* context, QScriptEngine* engine, const char* usage,
                       QScriptValue (*work)(const QString&, const Xml2JsonSettings&, QScriptEngine*))
{
    if (!context || !engine)
        return QScriptValue(false);
    const XmlArguments a = context->argumentCount() > 0 ? scanArguments(context) : XmlArguments();
    if (a.source.isEmpty())
        return FuncWrapper::throwScript(context, QCoreApplication::translate("VornPost", "использовать как %1")
                                                     .arg(QLatin1String(usage)),
                                        QScriptContext::TypeError);
    return work(a.source, a.settings, engine);
}

QString syntaxErrorText()
{
    return QStringLiteral("XML: ") + QCoreApplication::translate("VornPost", "ошибка синтаксиса");
}

} // namespace

void VornPostXml::install(QScriptEngine* engine, QScriptValue& postObject)
{
    FuncWrapper::createFunc(engine, postObject, "xml2obj", js_xml2obj, 4);
    FuncWrapper::createFunc(engine, postObject, "xmlString2obj", js_xmlString2obj, 4);
}

QScriptValue VornPostXml::js_xml2obj(QScriptContext* context, QScriptEngine* engine)
{
    return callEntry(context, engine, kXml2objUsage, xml2obj);
}

QScriptValue VornPostXml::js_xmlString2obj(QScriptContext* context, QScriptEngine* engine)
{
    return callEntry(context, engine, kXmlString2objUsage, xmlString2obj);
}

// A script catches what went wrong; outside one it is a log line.
QScriptValue VornPostXml::refuse(QScriptEngine* engine, const QString& text, const char* function)
{
    // The returned value matters in both cases: callers pass it straight on, as the thrown error
    // or as false.
    if (engine->isEvaluating())
        return FuncWrapper::throwScript(engine->currentContext(), text, QScriptContext::SyntaxError);
    logMsg(engine->parent(), __FILE__, __LINE__, function, text, LogFailure, true);
    return QScriptValue(false);
}

QScriptValue VornPostXml::xml2obj(const QString& path, const Xml2JsonSettings& settings, QScriptEngine* engine)
{
    const QString defaultDir = postDefaultDir(engine);
    // A relative path is taken from the post's default directory; an empty result is treated as a
    // file that was not found.
    const QString absolute = absolutePathInDir(path, defaultDir.isEmpty() ? QDir::current() : QDir(defaultDir));
    if (absolute.isEmpty())
        return refuse(engine, tr("не найден файл '%1'").arg(path), "xml2obj");
    QFile file(absolute);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(engine, tr("невозможно открыть файл '%1' - выход").arg(path), "xml2obj");
    // The file's content takes the same checks as a text given directly; only the function name in
    // the log line differs.
    return checkedConvert(VornText::utf8UpToZero(file.readAll()), settings, engine, "xml2obj");
}

QScriptValue VornPostXml::xmlString2obj(const QString& xml, const Xml2JsonSettings& settings, QScriptEngine* engine)
{
    if (xml.isEmpty())
        return refuse(engine, tr("скрипт %1 пустой").arg(QString()), "xmlString2obj");
    return checkedConvert(xml, settings, engine, "xmlString2obj");
}

// The nesting is looked at first: the conversion recurses once per level
// of the text as its parser reads it.
QScriptValue VornPostXml::checkedConvert(const QString& xml, const Xml2JsonSettings& settings, QScriptEngine* engine,
                                         const char* function)
{
    const QByteArray utf8 = xml.toUtf8();
    // The limit is measured on the same UTF-8 bytes that convert later parses, so what is checked
    // is what is converted. Moving this behind convert would let the recursion run before its
    // depth is known.
    if (!XmlNesting::withinLimit(utf8.constData(), std::size_t(utf8.size())))
        return refuse(engine,
                      syntaxErrorText() + QStringLiteral(": ")
                          + tr("элементы вложены глубже %1 уровней").arg(XmlNesting::kMaxDepth),
                      function);
    // Only a running script gets this check, and with it the plain syntax error. Otherwise a
    // malformed text reaches convert, whose refusal adds the parser's own message to the log line.
    if (engine->isEvaluating() && !isWellFormed(xml))
        return refuse(engine, syntaxErrorText(), function);
    return convert(utf8, settings, engine, function);
}

QScriptValue VornPostXml::convert(const QByteArray& xml, const Xml2JsonSettings& settings, QScriptEngine* engine,
                                  const char* function)
{
    std::string json;
    std::string error;
    if (!xml2json(xml.constData(), settings, &json, &error))
        return refuse(engine, syntaxErrorText() + QStringLiteral(": ") + QString::fromStdString(error), function);
    const QString text = QString::fromUtf8(json.data(), int(json.size()));
    // Outside a script the caller gets the JSON as a string value and not an object, so C++
    // callers must expect text here.
    if (!engine->isEvaluating())
        return QScriptValue(text);
    // Looked up in the engine's global object on each call, so nothing has to be stored per
    // engine. The invalid this value makes the call use the global object.
    QScriptValue parse =
        engine->globalObject().property(QStringLiteral("JSON")).property(QStringLiteral("parse"));
    return parse.call(QScriptValue(), QScriptValueList{QScriptValue(text)});
}
