#ifndef VORNNETWORKERRORS_H
#define VORNNETWORKERRORS_H

#include <QString>

// The texts of the network layer's error codes (QNetworkReply::NetworkError)
// that scripts read when a request left none of its own.
class VornNetworkErrors
{
public:
    VornNetworkErrors() = delete;

    // The requester's own code for a completion that came without a reply.
    static constexpr int kBadReply = 0xF0002;

    static QString text(int code);
};

#endif
