/*
 * Caches one loop script per class object, built on demand.
 */
#include "typedarrayclassbase.h"

#include "typedarrayloopscript.h"

TypedArrayClassBase::TypedArrayClassBase(QScriptEngine* engine)
    : QScriptClass(engine)
{
}

QScriptValue TypedArrayClassBase::loopScript()
{
    // The initial invalid value is no object; a non-object result is likewise remade next call.
    if (!m_loopScript.isObject())
        m_loopScript = TypedArrayLoopScript::make(engine());
    return m_loopScript;
}
