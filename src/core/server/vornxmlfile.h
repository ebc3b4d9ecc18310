#ifndef VORNXMLFILE_H
#define VORNXMLFILE_H

#include <QString>
#include <QtXml/QDomDocument>

// An XML file read into a document: the main configuration, a post's own
// configuration, a file a script validates. The text ends at the first NUL,
// as every text the host reads from files.
class VornXmlFile
{
public:
    enum class Outcome { Parsed, NotOpened, SyntaxError };

    static VornXmlFile read(const QString& path);
    // A text a script gives, as a file with no name; NotOpened never.
    static VornXmlFile parse(const QString& text);

    Outcome outcome() const { return m_outcome; }
    bool parsed() const { return m_outcome == Outcome::Parsed; }
    QDomDocument document() const { return m_document; }
    const QString& path() const { return m_path; }

    // Why the file could not be opened, and the QFileDevice error code.
    const QString& openError() const { return m_openError; }
    int openErrorCode() const { return m_openErrorCode; }

    // The log text of a syntax error, ending in what happens next.
    QString syntaxErrorText(const QString& outcome) const;

private:
    void setContent(const QString& text);

    Outcome m_outcome = Outcome::NotOpened;
    QString m_path;
    QDomDocument m_document;
    QString m_openError;
    int m_openErrorCode = 0;
    QString m_syntaxError;
    int m_line = 0;
    int m_column = 0;
};

#endif
