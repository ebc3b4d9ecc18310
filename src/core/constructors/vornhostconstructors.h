#ifndef VORNHOSTCONSTRUCTORS_H
#define VORNHOSTCONSTRUCTORS_H

// The host's global script constructors. Each program (and each test that
// runs posts) calls add() once before its first post starts.
class VornHostConstructors
{
public:
    VornHostConstructors() = delete;

    static void add();
};

#endif
