#ifndef VORNSOCKETTYPES_H
#define VORNSOCKETTYPES_H

// The types that cross queued and script signal connections of the socket
// classes, known to the meta-type system under every name their signals are
// written with. Registered once a process: each socket object and client
// thread asks, so whichever is made first does it.
class VornSocketTypes
{
public:
    VornSocketTypes() = delete;
    static void registerAll();
};

#endif
