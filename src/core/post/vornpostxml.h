#ifndef VORNPOSTXML_H
#define VORNPOSTXML_H

#include <QCoreApplication>
#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValue>

struct Xml2JsonSettings;

// post.xml2obj and post.xmlString2obj: XML (a file or a text) converted to
// JSON text and parsed by the calling engine's JSON.parse. Stateless, so
// script threads' engines may call them at the same time.
class VornPostXml
{
    Q_DECLARE_TR_FUNCTIONS(VornPost)

public:
    VornPostXml() = delete;

    static void install(QScriptEngine* engine, QScriptValue& postObject);

    static QScriptValue xml2obj(const QString& path, const Xml2JsonSettings& settings, QScriptEngine* engine);
    static QScriptValue xmlString2obj(const QString& xml, const Xml2JsonSettings& settings, QScriptEngine* engine);

private:
    static QScriptValue js_xml2obj(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue js_xmlString2obj(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue convert(const QByteArray& xml, const Xml2JsonSettings& settings, QScriptEngine* engine,
                                const char* function);
    static QScriptValue refuse(QScriptEngine* engine, const QString& text, const char* function);
    static QScriptValue checkedConvert(const QString& xml, const Xml2JsonSettings& settings, QScriptEngine* engine,
                                       const char* function);
};

#endif
