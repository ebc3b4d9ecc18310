/*
 * Reports the post's state to scripts and callers. The info query looks a keyword up in a table of
 * small functions, so a new query needs just a new row there.
 */
#include "vornpost.h"

#include <QScriptEngine>

#include <functional>

#include "vornlog.h"
#include "vornposthost.h"
#include "vornscriptnatives.h"
#include "vornstatus.h"

QString VornPost::status()
{
    return VornStatus::text(m_status);
}

int VornPost::statusInt()
{
    return m_status;
}

QVariant VornPost::info(QString ask)
{
    // Stays 0 until start-up has set m_startTime.
    const qint64 seconds = m_startTime.isValid() ? m_startTime.secsTo(QDateTime::currentDateTime()) : 0;
    // The "ask" row has to stay first and has no function: it is handled before the lookup loop,
    // because calling an empty std::function throws.
    const QList<QPair<QString, std::function<QVariant()>>> answers = {
        {QStringLiteral("ask"), nullptr},
        {QStringLiteral("status"), [this] { return QVariant(status()); }},
        {QStringLiteral("scripts"), [this]() -> QVariant {
             if (!engine)
                 return false;
             const QScriptValue loaded = m_scriptEngineObject.property(QStringLiteral("loaded"));
             // Gives the relative paths of the scripts run so far, ordered by full path because
             // the map sorts its keys.
             return loaded.isObject() ? loaded.toVariant().toMap().values() : QVariantList();
         }},
        {QStringLiteral("timeStart"), [this] { return QVariant(m_startTime.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"))); }},
        {QStringLiteral("timeWork"), [seconds] { return QVariant(QString::number(seconds)); }},
        {QStringLiteral("timeWorkStr"), [this, seconds] {
             return QVariant(host() ? host()->upTime_format(uint(seconds), false) : QString());
         }},
    };
    if (ask == answers.first().first) {
        QStringList keys;
        for (const auto& answer : answers)
            keys << answer.first;
        // The answer to "ask" reads "ask scripts status timeStart timeWork timeWorkStr".
        keys.sort(Qt::CaseSensitive);
        return keys.join(QLatin1Char(' '));
    }
    for (const auto& answer : answers) {
        if (answer.first == ask)
            return answer.second();
    }
    // An unknown query is no script error: the caller receives the explanation as an ordinary
    // string.
    VLOG(tr("запрос '%1' не распознан").arg(ask), -1);
    return tr("запрос '%1' не распознан. Команда post.info('ask') выведет все поддерживаемые запросы").arg(ask);
}

QString VornPost::type(QScriptValue v)
{
    return VornScriptNatives::typeName(v);
}
