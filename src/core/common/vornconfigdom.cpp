/*
 * Reads, extends and prints settings kept in a DOM tree. Reading walks down from the "server"
 * element and stops at the first missing step, changing nothing. Writing goes through
 * ensureServerElement(), which makes the missing parts and raises the revision, so that readers
 * can tell their copies are old. Dumping walks the tree recursively and passes attribute values
 * through maskedValue().
 */
#include "vornconfigdom.h"

#include <QtXml/QDomNamedNodeMap>

namespace {

const QString kServer = QStringLiteral("server");

} // namespace

bool VornConfigDom::setContent(const QString& text, QString* error, int* line, int* column)
{
    // Raised before parsing, as a failed load changes the document too, to an empty one.
    ++m_revision;
    m_doc = QDomDocument();
    if (m_doc.setContent(text, error, line, column))
        return true;
    // Drops whatever the parser had built before the error, so that no half-read settings are
    // used.
    m_doc = QDomDocument();
    return false;
}

QDomElement VornConfigDom::childElement(const QDomNode& parent, const QString& tagName)
{
    if (parent.isNull())
        return QDomElement();
    return parent.firstChildElement(tagName);
}

QDomElement VornConfigDom::serverElement() const
{
    return childElement(m_doc.documentElement(), kServer);
}

QDomElement VornConfigDom::ensureServerElement()
{
    // Raised even when both elements exist, because the caller gets a handle through which it can
    // change the tree.
    ++m_revision;
    QDomElement root = m_doc.documentElement();
    if (root.isNull()) {
        root = m_doc.createElement(QStringLiteral("Vorn"));
        m_doc.appendChild(root);
    }
    QDomElement server = childElement(root, kServer);
    // QDom nodes are handles to shared data, so the returned element is the one in the document
    // and not a copy.
    if (server.isNull())
        server = root.appendChild(m_doc.createElement(kServer)).toElement();
    return server;
}

QStringList VornConfigDom::namePath(const QStringList& names)
{
    QStringList path;
    for (const QString& name : names) {
        // Stops instead of skipping: "a", "", "b" gives just "a".
        if (name.isEmpty())
            break;
        path << name;
    }
    return path;
}

QString VornConfigDom::configAttribute(const QStringList& names) const
{
    if (names.isEmpty())
        return QString();
    QDomElement element = serverElement();
    // The last name is the attribute, so the walk ends one short. With "log", "size" it takes one
    // step; with a single name it takes none and reads the attribute from "server" itself.
    for (int i = 0; i + 1 < names.size() && !element.isNull(); ++i)
        element = childElement(element, names.at(i));
    if (element.isNull())
        return QString();
    return element.attribute(names.last(), QString());
}

QDomElement VornConfigDom::configElementAt(const QStringList& names)
{
    // This call also raises the revision, so neither this method nor setConfigAttribute() counts
    // again. An empty path returns "server".
    QDomElement element = ensureServerElement();
    for (const QString& name : names) {
        QDomElement child = childElement(element, name);
        // An existing child is reused, the first if several share the name; a new one goes after
        // the present children.
        if (child.isNull())
            child = element.appendChild(m_doc.createElement(name)).toElement();
        element = child;
    }
    return element;
}

void VornConfigDom::setConfigAttribute(const QStringList& elementPath, const QString& name, const QString& value)
{
    configElementAt(elementPath).setAttribute(name, value);
}

QString VornConfigDom::maskedValue(const QString& attributeName, const QString& value)
{
    // Passwords, and the prefix of the cookie files' passwords, never reach
    // the log or the "dom" report.
    const bool secret = attributeName == QLatin1String("baseAuthUserPass")
        || attributeName == QLatin1String("privateKeyPass") || attributeName == QLatin1String("cookiePswPrefix");
    // An empty secret is shown as empty, so the report still tells that none is set.
    return secret && !value.isEmpty() ? QStringLiteral("***") : value;
}

void VornConfigDom::printConfigTree(const QDomNode& parent, QString& out, int& depth)
{
    // The depth is shared by reference through the recursion, raised here and lowered at the end,
    // so siblings line up. Starting from 0, the first level is indented by 2 spaces and the next
    // by 4.
    ++depth;
    const QString indent(depth * 2, QLatin1Char(' '));
    // Walks elements alone; text and comments in the file do not appear in the output.
    for (QDomElement child = parent.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        // The tag is left open here; its '>' follows on a line of its own after the attributes.
        out += indent + QLatin1Char('<') + child.tagName() + QLatin1Char('\n');
        const QDomNamedNodeMap attributes = child.attributes();
        // The map has no set order, so attributes may come out in another order than in the file.
        for (int i = 0; i < attributes.count(); ++i) {
            const QDomAttr attr = attributes.item(i).toAttr();
            out += indent + QLatin1String("  ") + attr.name() + QLatin1String("='")
                + maskedValue(attr.name(), attr.value()) + QLatin1String("'\n");
        }
        out += indent + QLatin1String(">\n");
        printConfigTree(child, out, depth);
        out += indent + QLatin1String("</") + child.tagName() + QLatin1String(">\n");
    }
    --depth;
}

QString VornConfigDom::dump() const
{
    QString text;
    int depth = 0;
    // Prints what is below the root. The root itself appears as the fixed frame added next,
    // without its own attributes.
    printConfigTree(m_doc.documentElement(), text, depth);
    return QStringLiteral("<?xml version='1.0' encoding='UTF-8'?>\n<Vorn>\n") + text + QStringLiteral("\n</Vorn>");
}
