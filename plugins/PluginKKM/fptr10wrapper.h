#ifndef FPTR10WRAPPER_H
#define FPTR10WRAPPER_H

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include "fptr10entrypoints.h"

// One driver handle and the calls that pass it. Every call answers -65535
// without calling when the driver is not usable by this instance (it does
// not keep the library loaded), lacks the function, or, for a call that
// passes the handle, after destroy(): the driver never gets a null handle.
// No call logs or throws.
class fptr10wrapper
{
public:
    // Which of the driver's three parameter sets a setter writes.
    enum class ParamKind { Ordinary, User, NonPrintable };

    // Loads the driver when needed and, when usable, creates a handle
    // (with the id unless it is empty).
    explicit fptr10wrapper(const QString& id);
    // Closes a connection left open and destroys the handle.
    ~fptr10wrapper();
    fptr10wrapper(const fptr10wrapper&) = delete;
    fptr10wrapper& operator=(const fptr10wrapper&) = delete;

    // True when this instance counts as a user of the driver.
    bool isUsable() const { return m_usable; }

    // A new handle in place of the current one, which is closed and
    // destroyed first.
    int create(const QString& id);
    int create_with_id(const QString& id);
    int destroy();
    int is_opened() const;
    // A driver function that takes the handle alone.
    int call(Fptr10EntryPoints::Entry entry) const;

    int reset_error() const;
    int init_library(qint64* params) const;
    int is_param_available(int paramId) const;
    int show_properties(int parentType, qint64* parent) const;
    QString get_version_string() const;
    int log_write(const QString& tag, int level, const QString& message) const;
    int log_write_ex(const QString& tag, int level, const QString& message) const;

    int set_bool(ParamKind kind, int paramId, int value) const;
    int set_int(ParamKind kind, int paramId, uint value) const;
    int set_double(ParamKind kind, int paramId, double value) const;
    int set_str(ParamKind kind, int paramId, const QString& value) const;
    int set_bytearray(ParamKind kind, int paramId, const QByteArray& value) const;
    int set_datetime(ParamKind kind, int paramId, const QDateTime& value) const;

    int get_param_bool(int paramId) const;
    uint get_param_int(int paramId) const;
    double get_param_double(int paramId) const;
    QString get_param_str(int paramId) const;
    QByteArray get_param_bytearray(int paramId) const;
    QDateTime get_param_datetime(int paramId) const;

    int set_settings(const QString& settings) const;
    QString get_settings() const;
    int set_single_setting(const QString& key, const QString& value) const;
    QString get_single_setting(const QString& key) const;

    // A JSON task through the driver's parameter 65645.
    int process_json_set(const QString& task) const;
    QString process_json_get() const;

    QString error_description() const;
    QString error_recommendation() const;

    static QString err(int code);

    static constexpr int kJsonParam = 65645;

private:
    // The function when this instance may call it, else null; entry()
    // for the calls that pass no handle.
    template <class Function>
    Function entry(Fptr10EntryPoints::Entry entry) const;
    template <class Function>
    Function handleEntry(Fptr10EntryPoints::Entry entry) const;
    // A driver function without result, given the handle first: 0 once
    // called.
    template <class Function, class... Args>
    int callWithoutResult(Fptr10EntryPoints::Entry entry, Args... args) const;
    // A reader over (handle, buffer, size) whose text ends where the driver says.
    QString readText(Fptr10EntryPoints::Entry entry, int firstSize) const;
    void releaseHandle();

    void* m_handle = nullptr;
    bool m_usable = false;
};

#endif
