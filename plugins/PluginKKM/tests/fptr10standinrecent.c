/* The calls of recent drivers, which the stand-in built as an older driver
 * leaves out. */

#include "fptr10standinstate.h"

int libfptr_run_fn_command(libfptr_handle handle)
{
    return device_call(handle, "libfptr_run_fn_command");
}

int libfptr_error_recommendation(libfptr_handle handle, wchar_t* value, int size)
{
    journal("libfptr_error_recommendation", "d", size);
    int code = state(handle) ? state(handle)->error : LIBFPTR_ERROR_INTERNAL;
    return give_text(code == LIBFPTR_ERROR_NO_CONNECTION ? L"Проверьте кабель и настройки порта" : L"", value, size);
}
