#ifndef VORNHOSTCONSTRUCTORS_H
#define VORNHOSTCONSTRUCTORS_H

class QScriptEngine;

// The host's global script constructors, in the order a post's engine gets
// them.
class VornHostConstructors
{
public:
    VornHostConstructors() = delete;

    static void registerPostConstructors(QScriptEngine* engine);
};

#endif
