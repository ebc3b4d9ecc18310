#ifndef VORNFPTR10JSON_H
#define VORNFPTR10JSON_H

#include <QScriptValue>
#include <QString>
#include <QVariant>

class QScriptEngine;

// JSON between a register's scripts and its driver. With an engine, the
// engine's own JSON.stringify and JSON.parse (taken when the register is
// made) do it, so the driver gets exactly the text the script would make;
// without one, Qt's JSON.
class VornFptr10Json
{
public:
    explicit VornFptr10Json(QScriptEngine* engine);

    // The text of a script object handed to the running native call:
    // the call's own arguments are stringified, not their converted map.
    QString stringify(const QVariantMap& map);

    // The value of an answer; on a text that does not parse, `failure`
    // says why and the text itself is the value.
    QVariant parse(const QString& text, QString* failure);

private:
    QVariant parseInEngine(const QString& text, QString* failure);

    QScriptEngine* m_engine = nullptr;
    QScriptValue m_parse;
    QScriptValue m_stringify;
};

#endif
