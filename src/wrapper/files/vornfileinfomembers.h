#ifndef VORNFILEINFOMEMBERS_H
#define VORNFILEINFOMEMBERS_H

#include <QScriptValue>

class QScriptEngine;

// The members every QFileInfo object shows: methods, hidden methods,
// getters and getter-setters over the QFileInfoJs in the object's data.
// The functions are made once per engine and shared by all instances.
class VornFileInfoMembers
{
public:
    VornFileInfoMembers() = delete;

    // A script array of the member functions, in the order they are set.
    static QScriptValue functions(QScriptEngine* engine);
    // Sets the functions on an instance, each with its kind's flags.
    static void attach(QScriptValue& object, const QScriptValue& functions);
};

#endif
