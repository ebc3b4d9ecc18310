#ifndef VORNTEXTWRITER_H
#define VORNTEXTWRITER_H

#include <QSet>
#include <QString>
#include <QVariant>

class QObject;

// Writes any value as text: the JSON-like form, or the script expression
// that rebuilds it (lists, maps and objects at the top in parentheses, dates
// as Date constructor calls). An indent width of 0 gives the compact form.
class VornTextWriter
{
public:
    enum class Form { Json, ScriptExpression };

    VornTextWriter(Form form, uint indentWidth);

    QString write(const QVariant& value);

    // Written in place of an object already being written further up, and of
    // values nested deeper than the writer goes.
    static const char kCycleMarker[];
    static const char kDepthMarker[];
    static constexpr int kMaxDepth = 128;

private:
    QString value(const QVariant& value, int depth, bool top);
    // Values without parts of their own: texts, numbers, dates, Qt values.
    QString leaf(const QVariant& value) const;
    QString object(const QObject* object, int depth);
    QString map(const QVariantMap& map, int depth);
    QString list(const QVariantList& list, int depth);
    QString entries(const QStringList& lines, int depth) const;
    QString date(const QDateTime& dateTime) const;
    QString wrapped(const QString& text, bool top, bool objectForm = false) const;
    QString indent(int depth) const;

    Form m_form;
    uint m_width;
    QString m_newLine;
    QString m_space;
    QSet<const QObject*> m_path;
};

#endif
