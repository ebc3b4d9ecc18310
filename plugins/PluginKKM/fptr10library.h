#ifndef FPTR10LIBRARY_H
#define FPTR10LIBRARY_H

#include <QString>

// The driver library of the whole process, loaded at run time. Registers
// count as its users; the last one to go unloads it, so the next one
// searches and binds anew (a driver installed meanwhile is picked up).
// Search, binding, counting and unloading share one lock: script threads
// create registers too.
class Fptr10Library
{
public:
    Fptr10Library() = delete;

    // Loads and binds when needed; true when the caller now counts as a
    // user: the library is loaded and "libfptr_create" bound.
    static bool acquire();
    // Ends a use that acquire() granted.
    static void release();

    static bool isLoaded();
    // The candidate that loaded, or the bare name after a failed search.
    static QString fileName();

    static const char* const kFileName;

private:
    static int init_resolve();
    static void terminateMethods();
};

#endif
