#ifndef VORNHTTPANSWERWRITER_H
#define VORNHTTPANSWERWRITER_H

#include <QByteArray>
#include <QString>

struct VornHttpExchange;

// Writes the answers of one connection: shrinks a text body for a client
// that takes deflate, marks the head of the last answer closing, logs the
// exchange and hands head and body to the system, and ends a closing
// connection without losing the answer on its way.
class VornHttpAnswerWriter
{
public:
    explicit VornHttpAnswerWriter(VornHttpExchange& exchange);

    // The answer the response holds. `firstWord` begins its log line, as
    // untranslated text; null leaves it empty.
    void write(const char* firstWord);
    // The answer a script gave its head of, with the body it set before.
    void writeScriptHead(const QByteArray& scriptHead);
    // Bytes that a script gave as a whole answer, as they are.
    void writeRaw(const QByteArray& answer);
    // The answer leaves at once, without waiting on the socket.
    void flush();
    // Head and body as they are, in one call to the system where nothing
    // waits in the socket.
    void writeBytes(const QByteArray& head, const QByteArray& body);
    // The head of a file answer whose bytes the system takes from the file
    // right after it, on a plain socket.
    void writeHeadOfFileDirect(const QByteArray& head);

    // The write side is shut once the answer is out, and what the client
    // still sends is read and dropped. False when the client had ended.
    bool startClosing();
    // The socket wrote what it held while the connection closes.
    void closeWhenWritten();

private:
    void writeBytes(const QByteArray& head, const QByteArray& body, int flags);
    void halfClose();
    void compress();
    bool isTextContent(const QByteArray& body, const QByteArray& head, const QString& fileName);
    void traceCompressor(const QString& text);
    void logExchange(const char* firstWord);
    void logScriptHead(const QByteArray& scriptHead);
    QString maskedRequestHead() const;

    VornHttpExchange& m_exchange;
};

#endif
