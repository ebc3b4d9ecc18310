#ifndef TYPEDARRAYCLASSTABLE_H
#define TYPEDARRAYCLASSTABLE_H

class QScriptClass;
class QScriptEngine;

// The script classes of typed arrays, one per engine and element type. An
// engine's entry is dead once the engine is destroyed, so a later engine at
// the same address never finds a dead engine's class; dead entries are
// deleted when the table is next used for a new engine.
class TypedArrayClassTable
{
public:
    using Maker = QScriptClass* (*)(QScriptEngine*);

    TypedArrayClassTable() = delete;

    // The class of element type `typeIndex` of the engine, made on first use.
    static QScriptClass* find(QScriptEngine* engine, int typeIndex, Maker make);
    static bool holds(const QScriptEngine* engine);
};

#endif
