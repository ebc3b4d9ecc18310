/*
 * Answers the server's configuration lookups by passing them to m_config and VornConfigDom, and
 * holds a few text helpers. The five-name forms turn their names into one path and go on to the
 * list forms, so both end in the same lookup. validateXMLString only tests whether a text parses
 * and words its log entry through syntaxErrorText.
 */
#include "vornserver.h"

#include "vornlog.h"

QString utf8UpToZero(const QByteArray& bytes)
{
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}

QString withoutTrailingSlashes(QString text)
{
    // A text made only of slashes ends up empty; "a//" becomes "a".
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

QDomElement VornServer::childElement(const QDomNode& parent, const QString& tagName)
{
    return VornConfigDom::childElement(parent, tagName);
}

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

void VornServer::printConfigTree(const QDomNode& parent, QString& out, int& depth)
{
    VornConfigDom::printConfigTree(parent, out, depth);
}

QString VornServer::syntaxErrorText(const QString& shortName, const QString& error, int line, int column,
                                    const QString& outcome)
{
    // The parser's message is filled in last, so a "%1" inside it stays as it is.
    return tr("ошибка синтаксиса %1").arg(shortName) + QLatin1Char('\n')
        + tr("строка-%1, столбец-%2: '%3'").arg(line).arg(column).arg(error) + QLatin1String(" - ") + outcome;
}

QString VornServer::shortFileName(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    // "/srv/app/conf/a.xml" splits into five parts, the first one empty, and gives
    // "app/conf/a.xml". With three parts or fewer qMax holds the start at 0 and the path comes
    // back whole.
    return parts.mid(qMax(0, parts.size() - 3)).join(QLatin1Char('/'));
}

bool VornServer::validateXMLString(const QString& xmlString, bool errLog)
{
    QDomDocument doc;
    QString error;
    int line = 0;
    int column = 0;
    if (doc.setContent(xmlString, &error, &line, &column))
        return true;
    if (errLog)
        logMsg(nullptr, __FILE__, __LINE__, "validateXMLString", syntaxErrorText(QString(), error, line, column, tr("выход")), -1);
    return false;
}
