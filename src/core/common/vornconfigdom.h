#ifndef VORNCONFIGDOM_H
#define VORNCONFIGDOM_H

#include <QString>
#include <QStringList>
#include <QtXml/QDomDocument>

// The main configuration file as a DOM document. Server settings live on the
// first "server" child of the root and on elements below it, addressed by a
// path of element names.
class VornConfigDom
{
public:
    // Replaces the document; on a syntax error the document is left empty.
    bool setContent(const QString& text, QString* error = nullptr, int* line = nullptr, int* column = nullptr);
    QDomDocument& document()
    {
        ++m_revision;
        return m_doc;
    }
    const QDomDocument& document() const { return m_doc; }

    // Counts the calls that may change the document: every non-const one.
    // Those that hand out a node count before their caller changes it, which
    // callers do at once, so what was read under an older count is stale.
    quint64 revision() const { return m_revision; }

    static QDomElement childElement(const QDomNode& parent, const QString& tagName);

    // The first "server" child of the root; null when there is none.
    QDomElement serverElement() const;
    // Creates the "server" element (and the root) when missing.
    QDomElement ensureServerElement();

    // Element steps below "server", then the attribute; empty when missing.
    QString configAttribute(const QStringList& names) const;
    // The element below "server", every missing step appended.
    QDomElement configElementAt(const QStringList& names);
    void setConfigAttribute(const QStringList& elementPath, const QString& name, const QString& value);

    // Names up to the first empty one.
    static QStringList namePath(const QStringList& names);

    static void printConfigTree(const QDomNode& parent, QString& out, int& depth);
    // The whole document as the log and the "dom" report show it.
    QString dump() const;

    static QString maskedValue(const QString& attributeName, const QString& value);

private:
    QDomDocument m_doc;
    quint64 m_revision = 0;
};

#endif
