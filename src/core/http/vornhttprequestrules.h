#ifndef VORNHTTPREQUESTRULES_H
#define VORNHTTPREQUESTRULES_H

#include <QByteArray>
#include <QString>

#include <string_view>

// The form a request must have before anything of it is used: a request
// line of method, target and HTTP/1.x, header lines of a name and a value,
// and one body length that every reader of the bytes sees alike. A proxy in
// front of the host that read a body differently would let a second request
// hide in the first one's body. It also tells whether the client wants the
// connection kept after the answer.
class VornHttpRequestRules
{
public:
    // Forgets the request: what the next one starts from.
    void reset();

    // Each takes one line as received, its line end included or not. False:
    // the request is malformed and must be refused with refusalText().
    bool acceptRequestLine(std::string_view line);
    bool acceptHeaderLine(std::string_view line);
    // After the blank line: false when the announced body length is
    // ambiguous or no length.
    bool acceptFraming();
    QString refusalText() const { return m_refusal; }

    bool hasContentLength() const { return m_contentLength >= 0; }
    // The announced length; a number too large to hold counts as the largest.
    qint64 contentLength() const { return m_contentLength; }
    bool hasTransferEncoding() const { return m_transferEncoding; }
    // HTTP/1.1 keeps the connection unless the client says close; HTTP/1.0
    // closes it unless the client says keep-alive.
    bool keepsConnection() const;

private:
    bool refuse(const QString& text);
    void noteField(std::string_view line, int nameLength, int end);
    void noteContentLength(const QByteArray& value);
    void noteInvalidLength(const QByteArray& value);
    void noteConnection(const QByteArray& value);

    QString m_refusal;
    int m_minorVersion = 1;
    qint64 m_contentLength = -1;
    bool m_lengthInvalid = false;
    QByteArray m_invalidLength;
    bool m_lengthsDiffer = false;
    bool m_transferEncoding = false;
    bool m_close = false;
    bool m_keepAlive = false;
};

#endif
