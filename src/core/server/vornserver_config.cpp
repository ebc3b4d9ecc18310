/*
 * Looks up settings in the parsed configuration by a list of names, and checks whether a string is
 * well-formed XML; the overloads with separate arguments turn them into such a list first.
 */
#include "vornserver.h"

#include "vornlog.h"
#include "vorntext.h"

QString VornServer::configAttribute(const QStringList& names) const
{
    return m_config.configAttribute(names);
}

QDomElement VornServer::configElementAt(const QStringList& names)
{
    return m_config.configElementAt(names);
}

QString VornServer::attribute(const QString& a0, const QString& a1, const QString& a2, const QString& a3,
                              const QString& a4) const
{
    return configAttribute(VornConfigDom::namePath({a0, a1, a2, a3, a4}));
}

QDomElement VornServer::configElement(const QString& a, const QString& b, const QString& c, const QString& d,
                                      const QString& e)
{
    return configElementAt(VornConfigDom::namePath({a, b, c, d, e}));
}

bool VornServer::validateXMLString(const QString& xmlString, bool errLog)
{
    // The parsed tree is dropped on return; the caller learns just whether parsing succeeded.
    QDomDocument doc;
    QString error;
    int line = 0;
    int column = 0;
    if (doc.setContent(xmlString, &error, &line, &column))
        return true;
    // The file name stays empty because the text came from memory; without errLog the reason is
    // lost.
    if (errLog)
        logMsg(nullptr, __FILE__, __LINE__, "validateXMLString", VornText::syntaxErrorText(QString(), error, line, column, tr("выход")), -1);
    return false;
}
