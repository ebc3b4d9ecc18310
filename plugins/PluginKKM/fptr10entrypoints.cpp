/*
 * Keeps the table of driver function addresses, filled by name after a load and emptied before an
 * unload.
 */
#include "fptr10entrypoints.h"

#include <QLibrary>

#include "vorntrace.h"

QFunctionPointer Fptr10EntryPoints::s_pointers[Fptr10EntryPoints::Count] = {};

namespace {

#define FPTR10_ENTRY_NAME(name) #name,
const char* const kNames[] = {FPTR10_ENTRY_POINTS(FPTR10_ENTRY_NAME)};
#undef FPTR10_ENTRY_NAME

static_assert(sizeof(kNames) / sizeof(kNames[0]) == Fptr10EntryPoints::Count, "one name per entry point");

} // namespace

void Fptr10EntryPoints::bind(QLibrary& library)
{
    for (int i = 0; i < Count; ++i) {
        // The entry beep is looked up as libfptr_beep. A name that is not found overwrites its
        // slot with null, so no address of an earlier load survives.
        s_pointers[i] = library.resolve(QByteArray("libfptr_").append(kNames[i]).constData());
        if (!s_pointers[i])
            vornTraceStream(__FILE__, __LINE__, "init_resolve", false) << "libfptr10.so: cannot resolve" << kNames[i];
    }
}

void Fptr10EntryPoints::clear()
{
    for (QFunctionPointer& pointer : s_pointers)
        pointer = nullptr;
}
