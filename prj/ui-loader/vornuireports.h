#ifndef VORNUIREPORTS_H
#define VORNUIREPORTS_H

#include <QVariant>

class QObject;
class QTableWidgetItem;
struct VornUiState;

// The three report maps of the loader and the values that signal arguments
// become in them.
class VornUiReports
{
public:
    explicit VornUiReports(VornUiState& state) : m_state(state) {}

    void reportEvent(QObject* source, const QString& event, const QVariant& val, const QString& extraKey = QString(),
                     const QVariant& extraVal = QVariant()) const;
    void reportSignal(QObject* sender, const QVariant& values, int signalIndex) const;
    void reportMethod(QObject* target, const QString& name, const QVariant& value) const;

    static QVariant objectPropertiesToMap(const QObject* object);
    static QVariant tableItemToMap(const QTableWidgetItem* item);

private:
    // False, after the refusal text, when the source has no name.
    bool named(const QObject* source) const;
    VornUiState& m_state;
};

#endif
