#ifndef VORNCONSTRUCTORTABLE_H
#define VORNCONSTRUCTORTABLE_H

class QScriptEngine;

// The script constructors a new engine gets. The classes live in areas
// above the post runtime, so the programs fill the tables at start and every
// new engine takes what its table holds, in the order it was added. Posts
// and script threads have tables of their own: a thread's engine gets
// fewer classes (no Thread, for one).
class VornConstructorTable
{
public:
    using Installer = void (*)(QScriptEngine*);
    enum class Engines { Post, Thread };

    VornConstructorTable() = delete;

    // Adding an installer twice keeps its first place.
    static void add(Installer installer, Engines engines = Engines::Post);
    static void installAll(QScriptEngine* engine, Engines engines = Engines::Post);
};

#endif
