#ifndef VORNUICOMMANDS_H
#define VORNUICOMMANDS_H

#include <QVariant>

class QObject;
class QWidget;
struct VornUiState;
class VornUiFade;
class VornUiGeometry;
class VornUiReports;
class VornUiRequests;

// The walk of a command map over the form: keys name objects (their value
// is a map for each object so named), properties, built-in commands or
// methods called with one argument.
class VornUiCommands
{
public:
    struct Parts
    {
        VornUiState& state;
        const VornUiReports& reports;
        const VornUiGeometry& geometry;
        const VornUiRequests& requests;
        VornUiFade& fade;
    };
    explicit VornUiCommands(const Parts& parts) : m_parts(parts) {}

    // The whole map, nested maps included, then the pending events once
    // and what the walk asked for.
    void processMap(QObject* target, const QVariant& message) const;
    static bool invokeWithValue(QObject* object, const QString& name, const QVariant& value);

    // What one processMap call asks for once its keys are done.
    struct Walk
    {
        bool restore = false;
        bool center = false;
    };
    struct Command
    {
        QWidget* target;
        const QString& key;
        const QVariant& value;
        Walk& walk;
    };

private:
    void walkMap(QObject* target, const QVariant& message, Walk& walk) const;
    void walkObjectMap(QObject* target, const QVariant& message, Walk& walk) const;
    bool visitNamed(QObject* target, const QString& key, const QVariant& value, Walk& walk) const;
    bool connectSignal(QObject* target, const QString& signature) const;
    void setOrCommand(QObject* target, const QString& key, const QVariant& value, Walk* walk) const;
    bool builtIn(const Command& command) const;
    void refuseKey(int line, const QObject* target, const QString& key, const QVariant& value) const;
    bool objectBuiltIn(QObject* target, const QString& key, const QVariant& value) const;
    bool watch(QObject* target, const QString& key, const QString& name, bool on) const;
    bool setParent(QObject* target, const QString& name) const;
    bool widgetCommand(const Command& command) const;
    bool tableCommand(const Command& command) const;
    bool geometryCommand(const Command& command) const;
    bool windowCommand(const Command& command) const;
    void appendRow(QWidget* table, const QVariantList& row, const QString& key, int index) const;
    void centerWindow(QWidget* widget) const;
    static void settleEvents();

    Parts m_parts;
};

#endif
