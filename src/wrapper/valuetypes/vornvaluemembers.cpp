/*
 * Walks a table of member rows and sets each on the given object, choosing the FuncWrapper call by
 * the row's kind. Function objects are created during the walk, so two objects attached from one
 * table share none.
 */
#include "vornvaluemembers.h"

#include "funcwrapper.h"

void VornValueMembers::attach(QScriptEngine* engine, QScriptValue& object, const Member* members, int count)
{
    for (int i = 0; i < count; ++i) {
        const Member& member = members[i];
        switch (member.kind) {
        case Accessor:
            FuncWrapper::createFuncAndProp(engine, object, QLatin1String(member.name), member.native);
            break;
        case Property:
            FuncWrapper::defineAccessor(engine, object, QLatin1String(member.name), engine->newFunction(member.native, 0));
            break;
        case Method:
        case Hidden:
            // A row that leaves out its length has -1 and gets a bare function; 0 is a real length
            // and takes the first branch.
            if (member.length >= 0) {
                FuncWrapper::createFunc(engine, object, member.name, member.native, member.length, member.kind == Hidden);
            } else {
                object.setProperty(QLatin1String(member.name), engine->newFunction(member.native, 0),
                                   member.kind == Hidden ? FuncWrapper::s_hiddenConst : FuncWrapper::s_const);
            }
            break;
        case Pair:
            FuncWrapper::createFuncs(engine, object, QLatin1String(member.name), member.native, false);
            break;
        }
    }
}
