#ifndef VORNSOCKETTYPES_H
#define VORNSOCKETTYPES_H

// The socket types that cross queued and script signal connections of the
// socket classes, known to the meta-type system under every name their
// signals are written with.
class VORNSocketTypes
{
public:
    VORNSocketTypes() = delete;
    static void registerAll();
};

#endif
