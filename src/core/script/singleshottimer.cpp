/*
 * Puts a pending call into words and empties its record.
 */
#include "singleshottimer.h"

#include <QString>

// A delay of 50 with two arguments, id 7 and the action "make" gives "singleShot(50)
// argsCount(2): id 7 [make]"; without arguments the argsCount part is absent.
QString SingleShotTimer::describe(int id, const char* action) const
{
    const QString args = arguments.isEmpty() ? QString()
                                             : QStringLiteral("  argsCount(%1)").arg(arguments.size());
    const QString text = QStringLiteral("singleShot(%1)%2: id %3").arg(delay).arg(args).arg(id);
    return QStringLiteral("%1 [%2]").arg(text, QLatin1String(action));
}

void SingleShotTimer::clear()
{
    // The engine is only let go, not deleted; delay and line keep their values.
    owner = nullptr;
    thisObject = QScriptValue();
    function = QScriptValue();
    arguments.clear();
    source.clear();
    file.clear();
    functionName.clear();
}
