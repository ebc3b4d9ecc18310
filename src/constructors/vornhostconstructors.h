#ifndef VORNHOSTCONSTRUCTORS_H
#define VORNHOSTCONSTRUCTORS_H

// What the areas above the server hand down to it: the host's global script
// constructors and the desktop services. Each program (and each test that
// runs posts) calls add() once before its first server starts.
class VornHostConstructors
{
public:
    VornHostConstructors() = delete;

    static void add();
};

#endif
