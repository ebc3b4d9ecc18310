#ifndef VORNHTTPSOCKETERRORS_H
#define VORNHTTPSOCKETERRORS_H

#include <QAbstractSocket>
#include <QString>

// What a connection does on each error its socket reports and the text it
// logs for it: one table, as a web server keeps its error texts.
class VornHttpSocketErrors
{
public:
    enum class Action {
        Closed,   // the client went: the connection says so
        Ignored,  // nothing to tell
        Aborted,  // a client that speaks TLS to a plain side or the reverse
        Logged,   // told in the log
    };

    struct Entry
    {
        QAbstractSocket::SocketError error;
        Action action;
        // UTF-8; null for the socket's own text.
        const char* text;
        int level;
    };

    static const Entry& of(QAbstractSocket::SocketError error);
    // The log line of a logged error; the higher the threshold, the more of
    // the socket and its peer it names.
    static QString logLine(const Entry& entry, const QAbstractSocket& socket, const QString& peer, int peerPort);
    // A client that spoke plain HTTP to a TLS side (`toTls`) or TLS to a
    // plain one is told where to go.
    static QString protocolMismatch(bool toTls);
};

#endif
