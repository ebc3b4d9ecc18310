/* libfptr_create, which the stand-in built as a driver without it leaves
 * out. */

#include <stdlib.h>

#include "fptr10standinstate.h"

int libfptr_create(libfptr_handle* handle)
{
    journal("libfptr_create", "");
    struct register_state* s = (struct register_state*)calloc(1, sizeof(struct register_state));
    s->settings = copy_text(L"{}");
    *handle = s;
    return 0;
}
