#ifndef VORNCGIANSWER_H
#define VORNCGIANSWER_H

#include <QByteArray>
#include <QString>
#include <QStringList>

// What a CGI program wrote, read as the answer to one request: the header
// block the connection builds its response head from, the body it sends, and
// whether the post's templates may work on that body. Bytes in, a record out:
// no process or connection here, so the reader is tested and fuzzed directly.
class VornCgiAnswer
{
public:
    // Why a body is or is not taken as text the templates may work on.
    enum class Content {
        Text,
        Compressed,     // a Content-Encoding line: the bytes are not text any more
        NotText,        // the Content-Type names neither text nor XML
        NoContentType,
    };

    // The answer of a program that wrote no blank line after its head: an
    // error, never the bytes it wrote.
    static const char* const s_headlessHeader;

    static VornCgiAnswer read(const QByteArray& output);
    // How a header block's lines, up to the first empty one, classify it;
    // `line` gets the Content-Type line of a NotText verdict.
    static Content classify(const QByteArray& header, QString* line = nullptr);

    bool headFound = false;
    // Ends with "\r\n"; what setHeader of the connection reads.
    QByteArray header;
    QByteArray body;
    // The type without its parameters, empty without a Content-Type line.
    QString contentType;
    // The text of the Status line, "200 OK" without one.
    QString status;
    QStringList headerLines;
    Content content = Content::NoContentType;
    QString notTextLine;

    bool textContent() const { return content == Content::Text; }

private:
    static QString utf8UpToZero(const QByteArray& bytes);
    static bool bodyIsUtf8(const QString& contentType);
    void readHead(const QByteArray& head);
};

#endif
