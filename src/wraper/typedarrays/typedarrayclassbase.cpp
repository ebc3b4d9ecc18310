/*
 * Keeps the last remembered views in a small ring keyed by object id, and makes the loop script on
 * first request.
 */
#include "typedarrayclassbase.h"

#include "typedarrayloopscript.h"

TypedArrayClassBase::TypedArrayClassBase(QScriptEngine* engine)
    : QScriptClass(engine)
{
}

void TypedArrayClassBase::forget(qint64 objectId)
{
    // Both entries are checked, since remember() does not look for an id that is already there.
    for (KnownView& known : m_known) {
        if (known.objectId == objectId)
            known = KnownView();
    }
}

QObject* TypedArrayClassBase::known(qint64 objectId) const
{
    for (const KnownView& known : m_known) {
        if (known.view && known.objectId == objectId)
            return known.view;
    }
    return nullptr;
}

void TypedArrayClassBase::remember(qint64 objectId, QObject* view)
{
    // Overwrites the older entry, so a third object displaces the first.
    m_known[m_next] = KnownView{objectId, view};
    m_next = (m_next + 1) % kKnownViews;
}

QScriptValue TypedArrayClassBase::loopScript()
{
    if (!m_loopScript.isObject())
        m_loopScript = TypedArrayLoopScript::make(engine());
    return m_loopScript;
}
