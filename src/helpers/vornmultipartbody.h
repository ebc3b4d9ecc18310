#ifndef VORNMULTIPARTBODY_H
#define VORNMULTIPARTBODY_H

#include <QByteArray>
#include <QString>

// The body a requester posts: form parts framed by a boundary, or a body
// the script set as a whole. The body stays when it is sent, so it goes
// out again with the next post or put.
class VornMultipartBody
{
public:
    // What the bytes are: form parts (also when there are none yet), or a
    // body set as JSON text, as text or as bytes.
    enum class Kind { Parts, Json, Text, Bytes };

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
    void setBody(const QByteArray& bytes, Kind kind);
    void clear();
    const QByteArray& bytes() const { return m_bytes; }
    Kind kind() const { return m_kind; }

    // What a post or put that is not raw sends: the parts followed by the
    // closing delimiter, or a set body as it is; and its content type.
    QByteArray outgoing() const;
    QByteArray contentType() const;

private:
    QByteArray m_bytes;
    QString m_boundary;
    Kind m_kind = Kind::Parts;
};

#endif
