#ifndef VORNCONSTRUCTORTABLE_H
#define VORNCONSTRUCTORTABLE_H

class QScriptEngine;

// The script constructors a post's engine gets. The classes live in areas
// above the post runtime, so the programs fill the table at start and every
// new engine takes what it holds, in the order it was added.
class VornConstructorTable
{
public:
    using Installer = void (*)(QScriptEngine*);

    VornConstructorTable() = delete;

    // Adding an installer twice keeps its first place.
    static void add(Installer installer);
    static void installAll(QScriptEngine* engine);
};

#endif
