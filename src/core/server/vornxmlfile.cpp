#include "vornxmlfile.h"

#include <QFile>

#include "vorntext.h"

VornXmlFile VornXmlFile::read(const QString& path)
{
    VornXmlFile result;
    result.m_path = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.m_openError = file.errorString();
        result.m_openErrorCode = file.error();
        return result;
    }
    const QString text = VornText::utf8UpToZero(file.readAll());
    if (result.m_document.setContent(text, &result.m_syntaxError, &result.m_line, &result.m_column)) {
        result.m_outcome = Outcome::Parsed;
        return result;
    }
    result.m_document = QDomDocument();
    result.m_outcome = Outcome::SyntaxError;
    return result;
}

QString VornXmlFile::syntaxErrorText(const QString& outcome) const
{
    return VornText::syntaxErrorText(VornText::shortFileName(m_path), m_syntaxError, m_line, m_column, outcome);
}
