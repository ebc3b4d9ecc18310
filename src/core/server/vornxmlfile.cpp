/*
 * Reads XML from a file or a string into a QDomDocument; both ways end in setContent, which stores
 * the outcome and the error position that syntaxErrorText formats.
 */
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
        // The outcome is still its initial NotOpened.
        return result;
    }
    result.setContent(VornText::utf8UpToZero(file.readAll()));
    return result;
}

VornXmlFile VornXmlFile::parse(const QString& text)
{
    VornXmlFile result;
    result.setContent(text);
    return result;
}

void VornXmlFile::setContent(const QString& text)
{
    if (m_document.setContent(text, &m_syntaxError, &m_line, &m_column)) {
        m_outcome = Outcome::Parsed;
        return;
    }
    // After a syntax error document() is empty, not partly filled.
    m_document = QDomDocument();
    m_outcome = Outcome::SyntaxError;
}

QString VornXmlFile::syntaxErrorText(const QString& outcome) const
{
    return VornText::syntaxErrorText(VornText::shortFileName(m_path), m_syntaxError, m_line, m_column, outcome);
}
