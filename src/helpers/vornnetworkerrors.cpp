/*
 * Turns a numeric network error code into an English sentence by looking it up in a constant
 * table. The table is keyed by Qt's own enumerators and is only read, so text() keeps no state and
 * can be called in any order. A code without an entry still gives a readable text, made from the
 * number itself.
 */
#include "vornnetworkerrors.h"

#include <QNetworkReply>

namespace {

// One row of the table. The code is a plain int, so it compares directly with the int that callers
// pass, and the text points to a string literal, which lives as long as the program and needs no
// release.
struct ErrorText
{
    int code;
    const char* text;
};

// The rows follow Qt's grouping: connection, proxy, content, protocol and server errors. The
// lookup doesn't depend on that order, but a code entered twice would only show its first text.
// The texts have to stay within Latin-1, because text() reads them as such. Scripts can see these
// sentences, so a change of wording is visible outside.
const ErrorText kTexts[] = {
    {QNetworkReply::NoError, "OK"},
    {QNetworkReply::ConnectionRefusedError,
     "the remote server refused the connection (the server is not accepting requests)"},
    {QNetworkReply::RemoteHostClosedError,
     "the remote server closed the connection prematurely, before the entire reply was received and processed"},
    {QNetworkReply::HostNotFoundError, "the remote host name was not found (invalid hostname)"},
    {QNetworkReply::TimeoutError, "the connection to the remote server timed out"},
    {QNetworkReply::OperationCanceledError,
     "the operation was canceled via calls to abort() or close() before it was finished."},
    {QNetworkReply::SslHandshakeFailedError,
     "the SSL/TLS handshake failed and the encrypted channel could not be established. The sslErrors() signal "
     "should have been emitted."},
    {QNetworkReply::TemporaryNetworkFailureError,
     "the connection was broken due to disconnection from the network, however the system has initiated roaming to "
     "another access point. The request should be resubmitted and will be processed as soon as the connection is "
     "re-established."},
    {QNetworkReply::NetworkSessionFailedError,
     "the connection was broken due to disconnection from the network or failure to start the network."},
    {QNetworkReply::BackgroundRequestNotAllowedError,
     "the background request is not currently allowed due to platform policy."},
    {QNetworkReply::UnknownNetworkError, "an unknown network-related error was detected"},
    {QNetworkReply::ProxyConnectionRefusedError,
     "the connection to the proxy server was refused (the proxy server is not accepting requests)"},
    {QNetworkReply::ProxyConnectionClosedError,
     "the proxy server closed the connection prematurely, before the entire reply was received and processed"},
    {QNetworkReply::ProxyNotFoundError, "the proxy host name was not found (invalid proxy hostname)"},
    {QNetworkReply::ProxyTimeoutError,
     "the connection to the proxy timed out or the proxy did not reply in time to the request sent"},
    {QNetworkReply::ProxyAuthenticationRequiredError,
     "the proxy requires authentication in order to honour the request but did not accept any credentials offered "
     "(if any)"},
    {QNetworkReply::UnknownProxyError, "an unknown proxy-related error was detected"},
    {QNetworkReply::ContentAccessDenied, "the access to the remote content was denied (similar to HTTP error 401)"},
    {QNetworkReply::ContentOperationNotPermittedError,
     "the operation requested on the remote content is not permitted"},
    {QNetworkReply::ContentNotFoundError,
     "the remote content was not found at the server (similar to HTTP error 404)"},
    {QNetworkReply::AuthenticationRequiredError,
     "the remote server requires authentication to serve the content but the credentials provided were not "
     "accepted (if any)"},
    {QNetworkReply::ContentReSendError,
     "the request needed to be sent again, but this failed for example because the upload data could not be read a "
     "second time."},
    {QNetworkReply::ContentConflictError,
     "the request could not be completed due to a conflict with the current state of the resource."},
    {QNetworkReply::ContentGoneError, "the requested resource is no longer available at the server."},
    {QNetworkReply::UnknownContentError, "an unknown error related to the remote content was detected"},
    {QNetworkReply::ProtocolUnknownError,
     "the Network Access API cannot honor the request because the protocol is not known"},
    {QNetworkReply::ProtocolInvalidOperationError, "the requested operation is invalid for this protocol"},
    {QNetworkReply::ProtocolFailure,
     "a breakdown in protocol was detected (parsing error, invalid or unexpected responses, etc.)"},
    {QNetworkReply::InternalServerError,
     "the server encountered an unexpected condition which prevented it from fulfilling the request."},
    {QNetworkReply::OperationNotImplementedError,
     "the server does not support the functionality required to fulfill the request."},
    {QNetworkReply::ServiceUnavailableError, "the server is unable to handle the request at this time."},
    {QNetworkReply::UnknownServerError, "an unknown error related to the server response was detected"},
};

} // namespace

// Zero is a code like the others here and gives "OK", so the result alone doesn't tell that
// something failed; callers have to look at the code for that.
QString VornNetworkErrors::text(int code)
{
    // A plain scan from the top is enough for a table this short, and it spares the rows from
    // having to be sorted by code.
    for (const ErrorText& entry : kTexts) {
        if (entry.code == code)
            return QLatin1String(entry.text);
    }
    // The number appears in hexadecimal and in decimal. The class's own kBadReply has no row and
    // ends here: 0xF0002 gives "unknown err 0xf0002 (983042)".
    return QStringLiteral("unknown err 0x%1 (%2)").arg(code, 0, 16).arg(code);
}
