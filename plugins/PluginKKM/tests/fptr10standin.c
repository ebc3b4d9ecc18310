/* A stand-in for the fiscal register driver, for tests only: a simulated
 * register per handle (opened flag, parameters, settings, error code, the
 * answer of a JSON task) that writes one line per call to the file named by
 * FPTR10_STANDIN_JOURNAL. Built in variants: one without
 * fptr10standincreate.c, which lacks libfptr_create, and an older one
 * without fptr10standinrecent.c. */

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fptr10standinstate.h"

/* ---- journal ---- */

static void append_utf8(FILE* file, const wchar_t* text)
{
    /* A null text writes nothing. Each wchar_t is taken as one whole code point, so surrogate
       pairs are not joined. */
    for (; text && *text; ++text) {
        unsigned int c = (unsigned int)*text;
        if (c < 0x80) {
            fputc((int)c, file);
        } else if (c < 0x800) {
            /* Two-byte form: U+041E gives 0xC0 | 0x10 = 0xD0, then 0x80 | 0x1E = 0x9E. */
            fputc((int)(0xC0 | (c >> 6)), file);
            fputc((int)(0x80 | (c & 0x3F)), file);
        } else if (c < 0x10000) {
            fputc((int)(0xE0 | (c >> 12)), file);
            fputc((int)(0x80 | ((c >> 6) & 0x3F)), file);
            fputc((int)(0x80 | (c & 0x3F)), file);
        } else {
            fputc((int)(0xF0 | (c >> 18)), file);
            fputc((int)(0x80 | ((c >> 12) & 0x3F)), file);
            fputc((int)(0x80 | ((c >> 6) & 0x3F)), file);
            fputc((int)(0x80 | (c & 0x3F)), file);
        }
    }
}

/* One line: the function, then fields by a tiny format: d int, u unsigned,
 * g double, s wide text (as [length] "utf-8"), b bytes (pointer, size; hex). */
void journal(const char* function, const char* format, ...)
{
    /* With the variable unset or empty, calls leave no line but the register behaves just the
       same. */
    const char* path = getenv("FPTR10_STANDIN_JOURNAL");
    if (!path || !*path)
        return;
    /* Opened for appending and closed again within the call, so a reader finds the finished line
       as soon as the call returns, and lines of earlier runs stay. */
    FILE* file = fopen(path, "a");
    if (!file)
        return;
    fputs(function, file);
    va_list args;
    va_start(args, format);
    /* The letters must match the arguments in number, order and type, since va_arg cannot check
       them. 'b' takes two arguments, a pointer and an int; an unknown letter takes none and leaves
       just its space. */
    for (const char* f = format; *f; ++f) {
        fputc(' ', file);
        if (*f == 'd') {
            fprintf(file, "%d", va_arg(args, int));
        } else if (*f == 'u') {
            fprintf(file, "%u", va_arg(args, unsigned int));
        } else if (*f == 'g') {
            fprintf(file, "%g", va_arg(args, double));
        } else if (*f == 's') {
            const wchar_t* text = va_arg(args, const wchar_t*);
            /* A null text is written as [-1] "" and an empty one as [0] "", so the two can be told
               apart. The length counts wchar_t units, not the UTF-8 bytes that follow. */
            fprintf(file, "[%d] \"", text ? (int)wcslen(text) : -1);
            append_utf8(file, text);
            fputc('"', file);
        } else if (*f == 'b') {
            const unsigned char* bytes = va_arg(args, const unsigned char*);
            int size = va_arg(args, int);
            /* A size of zero or less writes no digits and never touches the pointer. */
            for (int i = 0; i < size; ++i)
                fprintf(file, "%02x", bytes[i]);
        }
    }
    va_end(args);
    fputc('\n', file);
    fclose(file);
}

/* ---- the simulated register ---- */

wchar_t* copy_text(const wchar_t* text)
{
    /* Null becomes an empty string rather than null, so stored texts can go straight to wcslen and
       wcscmp. The extra zeroed element from calloc is the terminator. The caller owns the copy and
       has to free it. */
    size_t length = text ? wcslen(text) : 0;
    wchar_t* copy = (wchar_t*)calloc(length + 1, sizeof(wchar_t));
    if (text)
        wmemcpy(copy, text, length);
    return copy;
}

/* The handle is the pointer to the register's state itself, so a null handle gives a null state,
   which callers test before use. */
struct register_state* state(libfptr_handle handle)
{
    return (struct register_state*)handle;
}

/* Freeing both pointers works for any kind, because the unused ones are null. The memset also sets
   the kind to KIND_INT, the first enumerator, and the id to 0, so a slot that stays in use needs
   its id put back. */
static void clear_param(struct param* p)
{
    free(p->text);
    free(p->bytes);
    memset(p, 0, sizeof(*p));
}

/* The slot of a parameter id, made on first use. */
static struct param* find_param(libfptr_handle handle, int id)
{
    /* Only searches: the result is NULL for a null handle or an id that has no slot, and nothing
       is added. */
    struct register_state* s = state(handle);
    for (int i = 0; s && i < s->param_count; ++i) {
        if (s->params[i].id == id)
            return &s->params[i];
    }
    return NULL;
}

static struct param* slot_of(libfptr_handle handle, int id)
{
    /* Adds a slot at the end of the array when the id is new. Once MAX_PARAMS slots are taken,
       known ids are still found but a new one gets NULL, as does any id on a null handle. */
    struct register_state* s = state(handle);
    struct param* known = find_param(handle, id);
    if (known || !s || s->param_count == MAX_PARAMS)
        return known;
    struct param* p = &s->params[s->param_count++];
    memset(p, 0, sizeof(*p));
    p->id = id;
    return p;
}

/* User ("u") and non-printable ("n") parameters live in ids of their own,
 * apart from the ordinary ones ("p") that the getters read. */
static int kind_offset(char kind)
{
    /* User parameter 5 is stored under 0x10000005 and non-printable parameter 5 under 0x20000005,
       so reading id 5 finds neither of them. Any other letter leaves the id as it is. */
    return kind == 'u' ? 0x10000000 : kind == 'n' ? 0x20000000 : 0;
}

static struct param* fresh_slot(libfptr_handle handle, char kind, int id)
{
    /* Gives the setters an empty slot, so that nothing of an earlier value or type survives a new
       one. NULL means that there is no room or no register. */
    struct param* p = slot_of(handle, id + kind_offset(kind));
    if (p) {
        /* clear_param() wipes the id as well. Without putting it back, later lookups would miss
           this slot and a second one would be made for the same parameter. */
        int keep = p->id;
        clear_param(p);
        p->id = keep;
    }
    return p;
}

void fail(libfptr_handle handle, int code)
{
    /* Also called with LIBFPTR_OK to clear the error. On a null handle the code is dropped. */
    if (state(handle))
        state(handle)->error = code;
}

/* Copies a text into (buffer, size) as far as it fits and returns the size
 * the whole text needs, its NUL included. */
int give_text(const wchar_t* text, wchar_t* buffer, int size)
{
    /* A caller can pass a null buffer or size 0 to learn the size and then call again: L"{}" gives
       3. A result above the given size tells that the text was cut. */
    int needed = (int)wcslen(text) + 1;
    if (buffer && size > 0) {
        int n = needed < size ? needed : size;
        wmemcpy(buffer, text, (size_t)n);
    }
    return needed;
}

/* Operations on the device need an open connection. */
int device_call(libfptr_handle handle, const char* name)
{
    /* Written before the connection check, so refused calls show up in the journal too. */
    journal(name, "");
    if (!state(handle) || !state(handle)->opened) {
        fail(handle, LIBFPTR_ERROR_NO_CONNECTION);
        return -1;
    }
    /* Success overwrites the error of an earlier call, so the code read afterwards belongs to the
       latest device call. */
    fail(handle, LIBFPTR_OK);
    return 0;
}

/* ---- the interface ---- */

#define STANDIN_DEVICE_CALL(name) \
    int libfptr_##name(libfptr_handle handle) { return device_call(handle, "libfptr_" #name); }
/* Each X(name) becomes a whole function: X(beep) defines libfptr_beep, which does no more than
   device_call() under that name. A function with behaviour of its own, such as
   libfptr_process_json, must stay out of the list or it would be defined twice. */
#define STANDIN_DEVICE_CALLS(X) \
    X(accept_marking_code) X(apply_single_settings) X(beep) X(begin_marking_code_validation) \
    X(begin_nonfiscal_document) X(begin_read_records) X(bluetooth_remove_paired_devices) \
    X(cache_universal_counters) X(call_script) X(cancel_marking_code_validation) X(cancel_receipt) \
    X(cash_income) X(cash_outcome) X(change_label) X(check_document_closed) \
    X(check_marking_code_validations_ready) X(clear_marking_code_validation_result) X(clear_pictures) \
    X(clear_universal_counters_cache) X(close_receipt) X(commit_settings) X(continue_print) X(cut) \
    X(decline_marking_code) X(device_poweroff) X(device_reboot) X(disable_ofd_channel) X(download_picture) \
    X(download_pixel_buffer) X(enable_ofd_channel) X(end_nonfiscal_document) X(end_read_records) \
    X(exec_driver_script) X(exec_driver_script_by_id) X(external_device_power_off) X(external_device_power_on) \
    X(external_device_read_data) X(external_device_write_data) X(find_document_in_journal) X(flash_firmware) \
    X(fn_operation) X(fn_query_data) X(fn_write_attributes) X(get_last_document_journal) \
    X(get_marking_code_validation_status) X(get_marking_server_status) X(get_remote_server_info) \
    X(init_device) X(init_mgm) X(init_settings) X(line_feed) X(open_drawer) X(open_receipt) X(open_shift) \
    X(operator_login) X(parse_marking_code) X(payment) X(ping_marking_server) X(print_barcode) \
    X(print_cliche) X(print_picture) X(print_picture_by_number) X(print_pixel_buffer) X(print_text) \
    X(query_data) X(query_universal_counters_state) X(read_device_setting) X(read_device_setting_raw) \
    X(read_model_flags) X(read_next_record) X(read_universal_counter_quantity) X(read_universal_counter_sum) \
    X(read_universal_counters_settings) X(receipt_tax) X(receipt_total) X(reflection_call) X(registration) \
    X(report) X(reset_settings) X(reset_summary) X(reset_universal_counters) X(run_command) \
    X(set_footer_lines) X(set_header_lines) X(update_fnm_keys) X(upload_driver_script) \
    X(upload_picture_cliche) X(upload_picture_from_file) X(upload_picture_memory) X(upload_pixel_buffer) \
    X(upload_pixel_buffer_cliche) X(upload_pixel_buffer_memory) X(user_memory_operation) X(util_calc_tax) \
    X(util_container_versions) X(util_convert_tag_value) X(util_form_nomenclature) X(util_form_tlv) \
    X(util_mapping) X(util_tag_info) X(validate_json) X(write_date_time) X(write_device_setting) \
    X(write_device_setting_raw) X(write_sales_notice) X(write_universal_counters_settings)
STANDIN_DEVICE_CALLS(STANDIN_DEVICE_CALL)

int libfptr_create_with_id(libfptr_handle* handle, const wchar_t* id)
{
    /* The id goes to the journal only; registers with different ids start out alike. */
    journal("libfptr_create_with_id", "s", id);
    /* Zeroed memory makes a closed register without parameters or single settings. */
    struct register_state* s = (struct register_state*)calloc(1, sizeof(struct register_state));
    /* A heap copy, not the literal, because libfptr_set_settings and libfptr_destroy free this
       pointer. */
    s->settings = copy_text(L"{}");
    *handle = s;
    return 0;
}

void libfptr_destroy(libfptr_handle* handle)
{
    /* The field is 1 for a live handle and 0 for an empty one. The handle is set to NULL at the
       end, so destroying through the same variable again logs 0 and returns. */
    journal("libfptr_destroy", "d", handle && *handle ? 1 : 0);
    if (!handle || !*handle)
        return;
    struct register_state* s = state(*handle);
    /* The slots own their texts and bytes, so these go before the struct that holds the only
       pointers to them. */
    for (int i = 0; i < s->param_count; ++i)
        clear_param(&s->params[i]);
    for (int i = 0; i < s->single_count; ++i) {
        free(s->singles[i].key);
        free(s->singles[i].value);
    }
    free(s->settings);
    free(s);
    *handle = NULL;
}

int libfptr_open(libfptr_handle handle)
{
    journal("libfptr_open", "");
    if (!state(handle))
        return -1;
    /* Opening always succeeds on a live handle, even when it is open already, and clears the last
       error. Parameters and settings set before stay as they are. */
    state(handle)->opened = 1;
    fail(handle, LIBFPTR_OK);
    return 0;
}

int libfptr_close(libfptr_handle handle)
{
    journal("libfptr_close", "");
    /* Closing leaves the error code, parameters and settings alone, and returns 0 even for a null
       handle. */
    if (state(handle))
        state(handle)->opened = 0;
    return 0;
}

int libfptr_is_opened(libfptr_handle handle)
{
    journal("libfptr_is_opened", "");
    return state(handle) ? state(handle)->opened : 0;
}

int libfptr_error_code(libfptr_handle handle)
{
    journal("libfptr_error_code", "");
    /* Reading the code does not clear it. A null handle has no stored code and reports
       LIBFPTR_ERROR_INTERNAL. */
    return state(handle) ? state(handle)->error : LIBFPTR_ERROR_INTERNAL;
}

void libfptr_reset_error(libfptr_handle handle)
{
    journal("libfptr_reset_error", "");
    fail(handle, LIBFPTR_OK);
}

int libfptr_reset_params(libfptr_handle handle)
{
    journal("libfptr_reset_params", "");
    struct register_state* s = state(handle);
    /* Ordinary, user and non-printable parameters share this array, so all three kinds go. The
       texts and bytes must be freed before the count drops to 0, as nothing would reach them
       afterwards. */
    for (int i = 0; s && i < s->param_count; ++i)
        clear_param(&s->params[i]);
    if (s)
        s->param_count = 0;
    return 0;
}

/* A JSON task answers with an object that holds the task it was given;
 * an empty task gets an empty answer. */
int libfptr_process_json(libfptr_handle handle)
{
    /* On a closed register the task parameter stays untouched and the error is set by
       device_call(). */
    if (device_call(handle, "libfptr_process_json") != 0)
        return -1;
    const struct param* task = find_param(handle, LIBFPTR_PARAM_JSON_DATA);
    /* Points into the slot itself, not to a copy. A task that was never set, or was set as another
       type, counts as empty. */
    const wchar_t* text = task && task->kind == KIND_TEXT ? task->text : L"";
    /* The 64 extra characters cover the frame around the task, which takes 24 and a terminator:
       the task {} becomes {"task": {}, "done": true}. For an empty task the zeroed buffer stays as
       the empty answer. */
    wchar_t* answer = (wchar_t*)calloc(wcslen(text) + 64, sizeof(wchar_t));
    if (*text)
        swprintf(answer, wcslen(text) + 64, L"{\"task\": %ls, \"done\": true}", text);
    /* The answer replaces the task under the same id. This has to follow the formatting, because
       fresh_slot() frees the text that was just read. */
    struct param* p = fresh_slot(handle, 'p', LIBFPTR_PARAM_JSON_DATA);
    p->kind = KIND_TEXT;
    p->text = answer;
    return 0;
}

void libfptr_init_library(long long* params)
{
    /* Logs just whether a pointer was passed; what it points to is not read. */
    journal("libfptr_init_library", "d", params ? 1 : 0);
}

int libfptr_is_param_available(libfptr_handle handle, int param_id)
{
    journal("libfptr_is_param_available", "d", param_id);
    /* Tells whether the id has a slot, that is, whether it was set since the last reset, whatever
       the type of its value. User and non-printable parameters do not count under their plain ids. */
    return find_param(handle, param_id) ? 1 : 0;
}

int libfptr_show_properties(libfptr_handle handle, int parent_type, long long* parent)
{
    journal("libfptr_show_properties", "dd", parent_type, parent ? 1 : 0);
    return state(handle) ? 0 : -1;
}

const char* libfptr_get_version_string(void)
{
    journal("libfptr_get_version_string", "");
    return "10.99.0-standin";
}

int libfptr_log_write(const wchar_t* tag, int level, const wchar_t* message)
{
    /* There is no handle here, so this call always succeeds; the variant with a handle returns -1
       when that is null. */
    journal("libfptr_log_write", "sds", tag, level, message);
    return 0;
}

int libfptr_log_write_ex(libfptr_handle handle, const wchar_t* tag, int level, const wchar_t* message)
{
    journal("libfptr_log_write_ex", "sds", tag, level, message);
    return state(handle) ? 0 : -1;
}

/* Each setter journals first, then fills an emptied slot; with no slot to be had, the value is
   dropped and no error is set. The bool and int setters leave the kind alone, since clearing
   already made it KIND_INT. Texts and bytes are copied, so the caller may release its own
   afterwards. An empty byte array leaves a cleared slot that exists but holds no bytes. */
#define STANDIN_SETTERS(set, letter) \
    void libfptr_set_##set##_bool(libfptr_handle handle, int param_id, int value) \
    { \
        journal("libfptr_set_" #set "_bool", "dd", param_id, value); \
        struct param* p = fresh_slot(handle, letter, param_id); \
        if (p) \
            p->integer = value ? 1u : 0u; \
    } \
    void libfptr_set_##set##_int(libfptr_handle handle, int param_id, unsigned int value) \
    { \
        journal("libfptr_set_" #set "_int", "du", param_id, value); \
        struct param* p = fresh_slot(handle, letter, param_id); \
        if (p) \
            p->integer = value; \
    } \
    void libfptr_set_##set##_double(libfptr_handle handle, int param_id, double value) \
    { \
        journal("libfptr_set_" #set "_double", "dg", param_id, value); \
        struct param* p = fresh_slot(handle, letter, param_id); \
        if (p) { \
            p->kind = KIND_DOUBLE; \
            p->real = value; \
        } \
    } \
    void libfptr_set_##set##_str(libfptr_handle handle, int param_id, const wchar_t* value) \
    { \
        journal("libfptr_set_" #set "_str", "ds", param_id, value); \
        struct param* p = fresh_slot(handle, letter, param_id); \
        if (p) { \
            p->kind = KIND_TEXT; \
            p->text = copy_text(value); \
        } \
    } \
    void libfptr_set_##set##_bytearray(libfptr_handle handle, int param_id, const unsigned char* value, int size) \
    { \
        journal("libfptr_set_" #set "_bytearray", "db", param_id, value, size); \
        struct param* p = fresh_slot(handle, letter, param_id); \
        if (p && size > 0) { \
            p->kind = KIND_BYTES; \
            p->bytes = (unsigned char*)malloc((size_t)size); \
            memcpy(p->bytes, value, (size_t)size); \
            p->size = size; \
        } \
    } \
    void libfptr_set_##set##_datetime(libfptr_handle handle, int param_id, int year, int month, int day, int hour, \
                                       int minute, int second) \
    { \
        journal("libfptr_set_" #set "_datetime", "ddddddd", param_id, year, month, day, hour, minute, second); \
        struct param* p = fresh_slot(handle, letter, param_id); \
        if (p) { \
            int value[6] = {year, month, day, hour, minute, second}; \
            p->kind = KIND_DATETIME; \
            memcpy(p->datetime, value, sizeof(value)); \
        } \
    }
/* Each line makes six setters. The letter goes to kind_offset() and must match the family, or
   values would land among the ids of another one. */
STANDIN_SETTERS(param, 'p')
STANDIN_SETTERS(user_param, 'u')
STANDIN_SETTERS(non_printable_param, 'n')

int libfptr_get_param_bool(libfptr_handle handle, int param_id)
{
    journal("libfptr_get_param_bool", "d", param_id);
    const struct param* p = find_param(handle, param_id);
    /* Any nonzero integer is true, so 7 set as an int reads as 1 here. Parameters of other kinds
       read as 0, because their integer was cleared when they were set. */
    return p && p->integer ? 1 : 0;
}

unsigned int libfptr_get_param_int(libfptr_handle handle, int param_id)
{
    journal("libfptr_get_param_int", "d", param_id);
    const struct param* p = find_param(handle, param_id);
    /* Like the other getters, this needs no open connection and leaves the error code alone; a
       missing parameter looks the same as a stored 0. */
    return p ? p->integer : 0u;
}

double libfptr_get_param_double(libfptr_handle handle, int param_id)
{
    journal("libfptr_get_param_double", "d", param_id);
    const struct param* p = find_param(handle, param_id);
    return p ? p->real : 0.0;
}

int libfptr_get_param_str(libfptr_handle handle, int param_id, wchar_t* value, int size)
{
    journal("libfptr_get_param_str", "dd", param_id, size);
    const struct param* p = find_param(handle, param_id);
    /* Values are not converted: a number read as text gives the empty string, for which the result
       is 1. */
    return give_text(p && p->kind == KIND_TEXT ? p->text : L"", value, size);
}

int libfptr_get_param_bytearray(libfptr_handle handle, int param_id, unsigned char* value, int size)
{
    journal("libfptr_get_param_bytearray", "dd", param_id, size);
    const struct param* p = find_param(handle, param_id);
    if (!p || p->kind != KIND_BYTES)
        return 0;
    /* Copies what fits but returns the full size: with 10 stored bytes and room for 4, four are
       copied and 10 is returned. The caller sees from that how much room it needs. */
    memcpy(value, p->bytes, (size_t)(p->size < size ? p->size : size));
    return p->size;
}

void libfptr_get_param_datetime(libfptr_handle handle, int param_id, int* year, int* month, int* day, int* hour,
                                int* minute, int* second)
{
    journal("libfptr_get_param_datetime", "d", param_id);
    const struct param* p = find_param(handle, param_id);
    static const int none[6] = {0, 0, 0, 0, 0, 0};
    /* A missing parameter or one of another kind gives six zeros, so the outputs are always
       written. All six pointers must be valid. */
    const int* v = p && p->kind == KIND_DATETIME ? p->datetime : none;
    *year = v[0];
    *month = v[1];
    *day = v[2];
    *hour = v[3];
    *minute = v[4];
    *second = v[5];
}

int libfptr_set_settings(libfptr_handle handle, const wchar_t* settings)
{
    journal("libfptr_set_settings", "s", settings);
    struct register_state* s = state(handle);
    if (!s)
        return -1;
    /* The old text is owned here and goes first. The new one replaces it whole, without being
       parsed or merged, and null is stored as an empty string. */
    free(s->settings);
    s->settings = copy_text(settings);
    return 0;
}

int libfptr_get_settings(libfptr_handle handle, wchar_t* settings, int size)
{
    journal("libfptr_get_settings", "d", size);
    return give_text(state(handle) ? state(handle)->settings : L"", settings, size);
}

void libfptr_set_single_setting(libfptr_handle handle, const wchar_t* key, const wchar_t* value)
{
    journal("libfptr_set_single_setting", "ss", key, value);
    struct register_state* s = state(handle);
    if (!s)
        return;
    /* A known key keeps its place and gets the new value, so a key never occurs twice. Keys are
       compared exactly, case included. */
    for (int i = 0; i < s->single_count; ++i) {
        if (wcscmp(s->singles[i].key, key) == 0) {
            free(s->singles[i].value);
            s->singles[i].value = copy_text(value);
            return;
        }
    }
    /* With MAX_SINGLE_SETTINGS keys stored, a further key is ignored without an error. The count
       goes up on the second assignment, so key and value land in the same entry. */
    if (s->single_count < MAX_SINGLE_SETTINGS) {
        s->singles[s->single_count].key = copy_text(key);
        s->singles[s->single_count++].value = copy_text(value);
    }
}

int libfptr_get_single_setting(libfptr_handle handle, const wchar_t* key, wchar_t* value, int size)
{
    journal("libfptr_get_single_setting", "sd", key, size);
    struct register_state* s = state(handle);
    /* The value can be read as soon as it is set; libfptr_apply_single_settings changes nothing
       here. An unknown key gives an empty text. */
    for (int i = 0; s && i < s->single_count; ++i) {
        if (wcscmp(s->singles[i].key, key) == 0)
            return give_text(s->singles[i].value, value, size);
    }
    return give_text(L"", value, size);
}

int libfptr_error_description(libfptr_handle handle, wchar_t* value, int size)
{
    journal("libfptr_error_description", "d", size);
    int code = state(handle) ? state(handle)->error : LIBFPTR_ERROR_INTERNAL;
    /* Derived from the stored code at each call, so it follows every change of the error. Codes
       other than the two named share the last text. "Ошибок нет" has 10 characters, so its result
       is 11. */
    const wchar_t* text = code == LIBFPTR_OK ? L"Ошибок нет"
        : code == LIBFPTR_ERROR_NO_CONNECTION ? L"Нет связи с устройством"
                                              : L"Ошибка устройства";
    return give_text(text, value, size);
}

int libfptr_validate_merge_position_support(libfptr_handle handle, wchar_t* value, int size)
{
    journal("libfptr_validate_merge_position_support", "d", size);
    /* The answer depends on the handle alone, not on an open connection: "{}" with result 3, or an
       empty text with result 1. */
    return give_text(state(handle) ? L"{}" : L"", value, size);
}
