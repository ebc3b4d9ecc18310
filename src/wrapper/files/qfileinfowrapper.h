#ifndef QFILEINFOWRAPPER_H
#define QFILEINFOWRAPPER_H

#include <QScriptValue>

#include "qfileinfojs.h"

class QScriptContext;
class QScriptEngine;

// The script type `QFileInfo`: the global constructor, the conversion pair
// of QFileInfoJs values and the reader that turns the arguments of a
// script call into a file. Instances are plain objects whose data holds a
// QFileInfoJs; their members are VornFileInfoMembers'.
class QFileInfoWrapper
{
public:
    QFileInfoWrapper() = delete;

    static void registerWrapper(QScriptEngine* engine);
    static QScriptValue newInstance(QScriptContext* context, QScriptEngine* engine);
    // Into the call's this-object when that is a QFileInfo, else new.
    static QScriptValue toScriptValue(QScriptEngine* engine, const QFileInfoJs& value);
    static QScriptValue toScriptValueNew(QScriptEngine* engine, const QFileInfoJs& value);
    static void fromScriptValue(const QScriptValue& value, QFileInfoJs& info);

    // The file that arguments first .. count - 1 name (all for count 0). A
    // relative name is looked for beside the running script, then in the
    // current directory, then in the program directory; false when it is
    // found nowhere or nothing names a file. `named`, when given, tells
    // whether a path was named at all.
    static bool fromScriptArgs(QScriptContext* context, QScriptEngine* engine, QFileInfoJs& info, int first = 0,
                               int count = 0, bool* named = nullptr);
};

#endif
