/*
 * Names the driver functions once, in a macro that takes another macro, and derives from it both
 * an enum and the size of a pointer array, so that a function's enum value is the index of its
 * address. The source file expands the same list into name strings. Name, index and address
 * therefore belong together by position alone, and an entry added or moved in the list shifts all
 * three at once. Binding fills the array from a loaded library, and callers fetch an address by
 * enum value and cast it to the function's real signature themselves.
 */
#ifndef FPTR10ENTRYPOINTS_H
#define FPTR10ENTRYPOINTS_H

#include <QtGlobal>

class QLibrary;

// The driver functions the plug-in binds, each "libfptr_" + name, in the
// order they are bound (and reported missing) after every fresh load.
#define FPTR10_ENTRY_POINTS(X) \
    X(apply_single_settings) \
    X(beep) \
    X(begin_nonfiscal_document) \
    X(begin_read_records) \
    X(cancel_receipt) \
    X(cash_income) \
    X(cash_outcome) \
    X(check_document_closed) \
    X(clear_pictures) \
    X(close) \
    X(close_receipt) \
    X(commit_settings) \
    X(continue_print) \
    X(create) \
    X(create_with_id) \
    X(cut) \
    X(destroy) \
    X(device_poweroff) \
    X(device_reboot) \
    X(end_nonfiscal_document) \
    X(end_read_records) \
    X(error_code) \
    X(error_description) \
    X(reset_error) \
    X(external_device_power_off) \
    X(external_device_power_on) \
    X(external_device_read_data) \
    X(external_device_write_data) \
    X(flash_firmware) \
    X(fn_operation) \
    X(fn_query_data) \
    X(fn_write_attributes) \
    X(get_param_bool) \
    X(get_param_bytearray) \
    X(get_param_datetime) \
    X(get_param_double) \
    X(get_param_int) \
    X(get_param_str) \
    X(get_settings) \
    X(get_single_setting) \
    X(get_version_string) \
    X(init_device) \
    X(init_library) \
    X(init_mgm) \
    X(init_settings) \
    X(is_opened) \
    X(line_feed) \
    X(log_write) \
    X(open) \
    X(open_drawer) \
    X(open_receipt) \
    X(open_shift) \
    X(operator_login) \
    X(payment) \
    X(print_barcode) \
    X(print_cliche) \
    X(print_picture) \
    X(print_picture_by_number) \
    X(print_text) \
    X(process_json) \
    X(query_data) \
    X(read_device_setting) \
    X(read_device_setting_raw) \
    X(read_model_flags) \
    X(read_next_record) \
    X(receipt_tax) \
    X(receipt_total) \
    X(registration) \
    X(report) \
    X(reset_params) \
    X(reset_settings) \
    X(reset_summary) \
    X(run_command) \
    X(set_non_printable_param_bool) \
    X(set_non_printable_param_bytearray) \
    X(set_non_printable_param_datetime) \
    X(set_non_printable_param_double) \
    X(set_non_printable_param_int) \
    X(set_non_printable_param_str) \
    X(set_user_param_bool) \
    X(set_user_param_int) \
    X(set_user_param_double) \
    X(set_user_param_str) \
    X(set_user_param_datetime) \
    X(set_user_param_bytearray) \
    X(set_param_bool) \
    X(set_param_bytearray) \
    X(set_param_datetime) \
    X(set_param_double) \
    X(set_param_int) \
    X(set_param_str) \
    X(set_settings) \
    X(set_single_setting) \
    X(show_properties) \
    X(upload_picture_from_file) \
    X(download_picture) \
    X(user_memory_operation) \
    X(util_form_nomenclature) \
    X(util_form_tlv) \
    X(util_mapping) \
    X(write_date_time) \
    X(write_device_setting) \
    X(write_device_setting_raw) \
    X(util_calc_tax) \
    X(util_tag_info) \
    X(bluetooth_remove_paired_devices) \
    X(util_container_versions) \
    X(upload_pixel_buffer) \
    X(download_pixel_buffer) \
    X(print_pixel_buffer) \
    X(util_convert_tag_value) \
    X(parse_marking_code) \
    X(call_script) \
    X(set_header_lines) \
    X(set_footer_lines) \
    X(upload_picture_cliche) \
    X(upload_picture_memory) \
    X(upload_pixel_buffer_cliche) \
    X(upload_pixel_buffer_memory) \
    X(exec_driver_script) \
    X(upload_driver_script) \
    X(exec_driver_script_by_id) \
    X(write_universal_counters_settings) \
    X(read_universal_counters_settings) \
    X(query_universal_counters_state) \
    X(reset_universal_counters) \
    X(cache_universal_counters) \
    X(read_universal_counter_sum) \
    X(read_universal_counter_quantity) \
    X(clear_universal_counters_cache) \
    X(validate_json) \
    X(log_write_ex) \
    X(disable_ofd_channel) \
    X(enable_ofd_channel) \
    X(reflection_call) \
    X(get_remote_server_info) \
    X(begin_marking_code_validation) \
    X(cancel_marking_code_validation) \
    X(get_marking_code_validation_status) \
    X(accept_marking_code) \
    X(decline_marking_code) \
    X(update_fnm_keys) \
    X(write_sales_notice) \
    X(check_marking_code_validations_ready) \
    X(clear_marking_code_validation_result) \
    X(ping_marking_server) \
    X(get_marking_server_status) \
    X(get_last_document_journal) \
    X(change_label) \
    X(is_param_available) \
    X(error_recommendation) \
    X(find_document_in_journal) \
    X(validate_merge_position_support) \
    X(run_fn_command)

// One pointer per driver function, process-wide. They are written only
// while no register uses the driver (under the loader's lock) and read by
// registers that keep it loaded.
class Fptr10EntryPoints
{
public:
// Turns each list entry into an enumerator: apply_single_settings is 0, beep is 1, and so on down
// the list. The helper macro is dropped right after use, while the list macro has to stay defined
// because the source file expands it again for the names.
#define FPTR10_ENTRY_ENUM(name) name,
    // Unscoped, so that a value converts to int and indexes the array without a cast. Count has to
    // stay last, since its value is the number of functions and sizes both the array and the loop
    // that binds it.
    enum Entry { FPTR10_ENTRY_POINTS(FPTR10_ENTRY_ENUM) Count };
#undef FPTR10_ENTRY_ENUM

    Fptr10EntryPoints() = delete;

    // Resolves every name; a missing one stays null and gets one critical
    // line. Never stops early.
    static void bind(QLibrary& library);
    // Sets every pointer to null. It has to run before the library is unloaded, because the
    // addresses lead into code that is gone afterwards.
    static void clear();

    // Takes no lock and checks no range: the entry must be below Count, and the caller must keep
    // the library loaded for as long as it uses the address. Null means that nothing is bound or
    // that the loaded library lacks the function, so test the result before calling it.
    static QFunctionPointer pointer(Entry entry) { return s_pointers[entry]; }

private:
    // Indexed by Entry and all null until the first bind.
    static QFunctionPointer s_pointers[Count];
};

#endif
