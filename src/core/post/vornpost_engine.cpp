/*
 * Connects the post to its script engine: JSON conversion goes through the engine's own functions,
 * and a stack of records tells scripts which file is running. Pushing a script publishes its
 * record on the engine's scriptEngine object and makes its directory current; popping brings back
 * the outer script's. The list returned by a push has to be handed to the matching pop, in nested
 * order.
 */
#include "vornpost.h"

#include <QScriptEngine>

#include "funcwrapper.h"

namespace {

QScriptValue scriptEngineObject(QScriptEngine* engine)
{
    return engine->globalObject().property(QStringLiteral("scriptEngine"));
}

// Writes both properties together so that they agree: `files` is the stack with the outermost
// script first, and `file` is the record on its top.
void setLoadedRecords(QScriptEngine* engine, const QVariantMap& current, const QVariantList& records)
{
    QScriptValue object = scriptEngineObject(engine);
    object.setProperty(QStringLiteral("file"), engine->toScriptValue(current), FuncWrapper::s_hiddenConst);
    object.setProperty(QStringLiteral("files"), engine->toScriptValue(records), FuncWrapper::s_hiddenConst);
}

} // namespace

QString VornPost::stringify(QVariant value, QScriptValue replacer, uint space)
{
    Q_UNUSED(value)
    Q_UNUSED(replacer)
    Q_UNUSED(space)
    return stringifyArgs();
}

// The script's own arguments, with their script types, go to JSON.stringify.
QString VornPost::stringifyArgs()
{
    if (!engine || !m_jsonStringify.isFunction())
        return QString();
    QScriptContext* context = engine->currentContext();
    return m_jsonStringify.call(context->thisObject(), context->argumentsObject()).toString();
}

QScriptValue VornPost::jsonParse(const QString& text)
{
    if (!engine || !m_jsonParse.isFunction())
        return QScriptValue();
    return m_jsonParse.call(engine->currentContext()->thisObject(), QScriptValueList{QScriptValue(text)});
}

// Blocks the calling thread in a script loop until the clock reaches msecs, an absolute time in
// milliseconds since the epoch. A moment already past returns at once.
void VornPost::updSysTime(qint64 msecs)
{
    if (!engine)
        return;
    engine->evaluate(QStringLiteral("(function(){while(new Date().valueOf()<%1);})()").arg(msecs),
                     QStringLiteral("updSysTime(%1)").arg(msecs), 1);
}

bool VornPost::isEvaluating() const
{
    return engine && engine->isEvaluating();
}

QVariantList VornPost::pushLoadedScript(QScriptEngine* eng, const QString& fullPath)
{
    const int slash = fullPath.lastIndexOf(QLatin1Char('/'));
    // A path without a slash has no directory to record, so nothing changes and the returned list
    // is empty.
    if (!eng || slash < 0)
        return QVariantList();
    QVariantList records = scriptEngineObject(eng).property(QStringLiteral("files")).toVariant().toList();
    const QString dir = fullPath.left(slash);
    const QString name = fullPath.mid(slash + 1);
    // Only the outermost script saves the directory; inner ones find their
    // outer script's directory in its record.
    if (records.isEmpty())
        m_savedScriptDir = m_currentScriptDir;
    m_currentScriptDir = dir;
    // With m_defDirsText "/srv/p", the script "/srv/p/lib/a.js" becomes "lib/a.js", and one
    // directly in that directory becomes "./a.js".
    QString relativeDir = QDir(m_defDirsText).relativeFilePath(dir);
    if (relativeDir.isEmpty())
        relativeDir = QStringLiteral(".");
    const QString relative = relativeDir + QLatin1Char('/') + name;
    const QVariantMap record{{QStringLiteral("dir"), dir},
                             {QStringLiteral("name"), name},
                             {QStringLiteral("relative"), relative}};
    records << record;
    setLoadedRecords(eng, record, records);
    // Keyed by full path, so running a script again overwrites its entry. Popping leaves the entry
    // in place, which keeps finished scripts listed.
    scriptEngineObject(eng).property(QStringLiteral("loaded"))
        .setProperty(dir + QLatin1Char('/') + name, relative, QScriptValue::KeepExistingFlags);
    return records;
}

void VornPost::popLoadedScript(QScriptEngine* eng, QVariantList& list)
{
    if (!list.isEmpty())
        list.removeLast();
    // An empty list means that the outermost script has ended: `file` becomes an empty map, and
    // the directory saved before that script comes back.
    const QVariantMap current = list.isEmpty() ? QVariantMap() : list.last().toMap();
    if (eng)
        setLoadedRecords(eng, current, list);
    m_currentScriptDir = list.isEmpty() ? m_savedScriptDir : current.value(QStringLiteral("dir")).toString();
}
