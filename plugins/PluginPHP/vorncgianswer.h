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

    // What makes the output unfit to answer with: the answer is then an
    // error head with an empty body, never the bytes the program wrote.
    enum class Fault {
        None,
        NoHead,     // no blank line after the head: 500
        BadStatus,  // a Status line that is no three-digit final status: 502
    };

    static const char* const s_headlessHeader;
    static const char* const s_badStatusHeader;

    static VornCgiAnswer read(const QByteArray& output);
    // How a header block's lines, up to the first empty one, classify it;
    // `line` gets the Content-Type line of a NotText verdict.
    static Content classify(const QByteArray& header, QString* line = nullptr);
    // "NNN" or "NNN reason", NNN from 200 to 599, the reason without
    // control characters: what may stand in the answer's status line.
    static bool isFinalStatus(const QString& status);

    Fault fault = Fault::None;
    // Ends with "\r\n"; what a run_tmpl callback gets.
    QByteArray header;
    // The header block handed to the connection, whose status it takes from
    // the first "Status:" it finds anywhere: the one status read here leads.
    // It holds none of the page's framing fields (Transfer-Encoding,
    // Connection, Keep-Alive).
    QByteArray connectionHeader;
    QByteArray body;
    // The type without its parameters, empty without a Content-Type line.
    QString contentType;
    // The text of the Status line, "200 OK" without one.
    QString status;
    QStringList headerLines;
    Content content = Content::NoContentType;
    QString notTextLine;

    bool headFound() const { return fault != Fault::NoHead; }
    bool textContent() const { return content == Content::Text; }

private:
    static QString utf8UpToZero(const QByteArray& bytes);
    static bool bodyIsUtf8(const QString& contentType);
    static bool isStatusLine(const QString& line);
    static bool isFramingLine(const QString& line);
    void readHead(const QByteArray& head);
    void becomeError(Fault why, const char* errorHeader);
    QByteArray connectionHead() const;
};

#endif
