#ifndef QLOCALEMEMBERS_H
#define QLOCALEMEMBERS_H

class QScriptEngine;
class QScriptValue;

// The members of a QLocale instance: its name, symbols, month and day
// names, format patterns, currency texts and the formatting `toString`.
class QLocaleMembers
{
public:
    QLocaleMembers() = delete;

    static void attach(QScriptEngine* engine, QScriptValue& object);
};

#endif
