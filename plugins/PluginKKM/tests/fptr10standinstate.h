#ifndef FPTR10STANDINSTATE_H
#define FPTR10STANDINSTATE_H

/* The simulated register and the helpers that the stand-in's units share. */

#include <wchar.h>

#include "libfptr10.h"

#define MAX_PARAMS 64
#define MAX_SINGLE_SETTINGS 16

enum value_kind { KIND_INT, KIND_DOUBLE, KIND_TEXT, KIND_BYTES, KIND_DATETIME };

struct param
{
    int id;
    enum value_kind kind;
    unsigned int integer;
    double real;
    wchar_t* text;
    unsigned char* bytes;
    int size;
    int datetime[6];
};

struct single_setting
{
    wchar_t* key;
    wchar_t* value;
};

struct register_state
{
    int opened;
    int error;
    wchar_t* settings;
    struct param params[MAX_PARAMS];
    int param_count;
    struct single_setting singles[MAX_SINGLE_SETTINGS];
    int single_count;
};

/* One line of the journal: the function, then fields by a tiny format. */
void journal(const char* function, const char* format, ...);
wchar_t* copy_text(const wchar_t* text);
struct register_state* state(libfptr_handle handle);
void fail(libfptr_handle handle, int code);
int give_text(const wchar_t* text, wchar_t* buffer, int size);
int device_call(libfptr_handle handle, const char* name);

#endif
