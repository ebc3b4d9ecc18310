#ifndef VORNMULTIPARTBODY_H
#define VORNMULTIPARTBODY_H

#include <QByteArray>
#include <QString>

// The body a requester posts: its own bytes, or form parts framed by a
// boundary. The parts stay when the body is sent, so they go out again.
class VornMultipartBody
{
public:
    VornMultipartBody();

    // Three random groups of four lowercase hexadecimal digits.
    QString refreshBoundary();
    QString boundary() const { return m_boundary; }

    // The name and the file name are written as browsers write them: a
    // double quote, CR and LF as %22, %0D and %0A, so neither can end the
    // quoted text nor start a header line of the part. A content type that
    // holds a line break is refused (false) and nothing is appended.
    bool appendPart(const QByteArray& bytes, const QString& name, const QString& fileName, const QString& contentType);
    // Whether the text breaks a header line: CR, LF or NUL.
    static bool breaksHeaderLine(const QString& text);
    void setBytes(const QByteArray& bytes) { m_bytes = bytes; }
    void clear() { m_bytes.clear(); }
    const QByteArray& bytes() const { return m_bytes; }

    // The parts followed by the closing delimiter, and its content type.
    QByteArray framed() const;
    QByteArray contentType() const;

private:
    QByteArray m_bytes;
    QString m_boundary;
};

#endif
