#ifndef VORNHTTPEXCHANGE_H
#define VORNHTTPEXCHANGE_H

#include <QAbstractSocket>
#include <QMimeType>

#include <functional>

#include "vornhttpbodyreader.h"
#include "vornhttpconnectionstate.h"
#include "vornhttpfileanswer.h"
#include "vornhttphost.h"
#include "vornhttpidlelist.h"
#include "vornhttpinput.h"
#include "vornhttprequestparser.h"
#include "vornhttpresponse.h"
#include "vornlazytimer.h"

class QSslSocket;

// What a connection shares with its request reader, answer writer and file
// sender: the socket, the bytes read of it, the request being answered and
// the answer on its way. The connection holds it and hands it to each by
// reference.
struct VornHttpExchange
{
    // `owner` is the connection: the sender of the log lines and the
    // context of the timers. `idleExpired` runs when the client was silent
    // for the idle time.
    VornHttpExchange(QObject* owner, VornHttpHost* host, std::function<void()> idleExpired);

    // The socket from now, a child of the owner, until it is destroyed.
    void adoptSocket(QAbstractSocket* accepted);
    bool socketAlive() const { return socket != nullptr; }
    bool socketConnected() const { return socketAlive() && socket->state() == QAbstractSocket::ConnectedState; }
    // The socket's descriptor while the socket still holds it open, for
    // the host's own calls to the system; -1 otherwise. An unbuffered
    // socket whose write finds the peer gone closes its descriptor and yet
    // stays connected under the old number, which the system hands to the
    // next file or socket opened: another client's.
    int openDescriptor() const;
    // Null on a plain port, whose sockets never load the TLS library.
    QSslSocket* tlsSocket() const { return socket ? tls : nullptr; }
    bool isEncrypted() const;
    VornHttpSettings settings() const { return host ? host->httpSettings() : VornHttpSettings(); }
    const VornHttpRequest& request() const { return parser.request(); }
    VornHttpRequest& request() { return parser.request(); }
    QString peerAddress() const;
    int peerPort() const { return socketAlive() ? socket->peerPort() : 0; }
    // The host the request names, fully decoded.
    QString requestHost() const { return request().url().host(QUrl::FullyDecoded); }
    // A loopback peer or one of the machine's own addresses; asked once.
    bool isLocal();

    // Bytes read of the client that no request has taken yet.
    qint64 inputHeld() const;
    // A request may already wait in the input, about which no socket will
    // tell again.
    bool holdsUnreadInput() const { return inputHeld() > 0 || input.isDeferred(); }
    // The client has sent bytes that no request took yet, also those still
    // in the system's buffer, of which no socket has told yet.
    bool inputWaiting() const;

    // Found once per request: a file and a template answer share it.
    const QMimeType& answerMimeType(const QString& absolutePath);
    VornHttpResponse::Context answerContext();
    // The answer's head says so where the connection ends after it.
    void markClosing()
    {
        if (state.endsAfterAnswer())
            response.markClosing();
    }

    // Forgets the request and what its answer left behind.
    void resetRequest();
    // What an answer leaves behind, forgotten when the next request begins
    // too: a script may still have touched a parked connection after its answer.
    void resetAnswer();

    QObject* const owner;
    VornHttpHost* const host;
    // Not a guarded pointer: each look at one reads a block of its own,
    // one more miss of the cache per request among a thousand connections;
    // the socket's destroyed() clears it.
    QAbstractSocket* socket = nullptr;
    QSslSocket* tls = nullptr;
    // Moved by every request: a lazy timer, which reads the clock instead of
    // rearranging the event loop's timers each time.
    VornLazyTimer idleTimer;
    // On the host's list of connections that wait for a request.
    VornHttpIdleList::Place idle;

    VornHttpInput input{2 * VornHttpRequestParser::s_maxHead};
    VornHttpRequestParser parser;
    VornHttpBodyReader bodyReader{owner};
    VornHttpResponse response;
    VornHttpFileAnswer fileAnswer;
    // When the request began, on the clock of the file cache's looks.
    qint64 requestStartNs = 0;
    VornHttpConnectionState state;
    // The answer is a CGI program's, which gives its head itself: a mode of
    // the answer, set by the script and forgotten with it, in any state.
    bool cgi = false;
    QMimeType mimeType;
    bool mimeTypeFound = false;
    int localPeer = -1;
};

#endif
