/*
 * Turns script objects into JSON text and driver answers back into values, by one of two routes
 * fixed at construction: the script engine's JSON functions, or Qt's when the engine is null. On
 * both routes a failed parse is reported through `failure` and the text comes back unchanged.
 */
#include "vornfptr10json.h"

#include <QJsonDocument>
#include <QScriptContext>
#include <QScriptEngine>

VornFptr10Json::VornFptr10Json(QScriptEngine* engine)
    : m_engine(engine)
{
    if (!engine)
        return;
    const QScriptValue json = engine->globalObject().property(QStringLiteral("JSON"));
    m_parse = json.property(QStringLiteral("parse"));
    m_stringify = json.property(QStringLiteral("stringify"));
}

QString VornFptr10Json::stringify(const QVariantMap& map)
{
    if (m_engine) {
        QScriptContext* context = m_engine->currentContext();
        // The arguments object passes on every argument of the native call, so a second and third
        // one act as JSON.stringify's replacer and indent.
        return m_stringify.call(context->thisObject(), context->argumentsObject()).toString();
    }
    QByteArray text = QJsonDocument::fromVariant(map).toJson(QJsonDocument::Compact);
    const int nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);
    return QString::fromUtf8(text);
}

// `failure` must point to a text and is written only on an error, so a caller that judges success
// by it has to start with an empty one.
QVariant VornFptr10Json::parse(const QString& text, QString* failure)
{
    if (m_engine)
        return parseInEngine(text, failure);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        *failure = QStringLiteral("%1: %2").arg(QStringLiteral("fromJson"), error.errorString());
        return text;
    }
    return document.toVariant();
}

// A driver answer that is no JSON must not end the script that asked: the
// exception is taken back and the answer handed over as text.
QVariant VornFptr10Json::parseInEngine(const QString& text, QString* failure)
{
    QScriptContext* context = m_engine->currentContext();
    const QScriptValue value = m_parse.call(context->thisObject(), QScriptValueList{text});
    if (!m_engine->hasUncaughtException())
        return value.toVariant();
    *failure = QStringLiteral("%1: %2").arg(QStringLiteral("JSON.parse"), value.toString());
    m_engine->clearExceptions();
    return text;
}
