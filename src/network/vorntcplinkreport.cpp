/*
 * Turns the state of a TLS-capable socket into the values and texts reported about a link:
 * addresses, protocol, cipher details, an info map and the log line of a send. The functions keep
 * no state and read the socket afresh at each call. Those for a single value accept a null socket
 * and answer with a stand-by value, while clientInfo needs a real one. Cipher details are asked
 * for only once the socket is encrypted.
 */
#include "vorntcplinkreport.h"

#include <QCoreApplication>
#include <QtNetwork/QSslSocket>

#include "vorn_sslutils.h"
#include "vornaddresstext.h"
#include "vornframing.h"

namespace {

// A kept socket without a link shows the all-zero address.
QString socketText(const QHostAddress& address, bool v6)
{
    // The v6 flag picks the form of the text; it does not test which kind of address the socket
    // has.
    if (address.isNull())
        return v6 ? QStringLiteral("::") : QStringLiteral("0.0.0.0");
    return v6 ? VornAddressText::textV6(address) : VornAddressText::text(address);
}

QString tr(const char* text)
{
    // Plain functions have no tr of their own, so the translation context is named here.
    return QCoreApplication::translate("VornTcpLinkReport", text);
}

} // namespace

QString VornTcpLinkReport::localAddress(const QSslSocket* socket, bool v6)
{
    return socket ? socketText(socket->localAddress(), v6) : QString();
}

QString VornTcpLinkReport::peerAddress(const QSslSocket* socket, bool v6)
{
    return socket ? socketText(socket->peerAddress(), v6) : QString();
}

// Judged by the local end of the link; 0 means there is no socket.
int VornTcpLinkReport::tcpVer(const QSslSocket* socket)
{
    return socket ? VornAddressText::version(socket->localAddress()) : 0;
}

QString VornTcpLinkReport::protocolText(const QSslSocket* socket, bool closing)
{
    // A link being closed counts as gone even while the socket still says it is connected.
    if (!socket || closing || socket->state() != QAbstractSocket::ConnectedState)
        return QStringLiteral("UnknownProtocol");
    if (!socket->isEncrypted())
        return QStringLiteral("NoEncrypted");
    return VORN_SSLUtils::linkProtocolText(socket->sessionCipher());
}

QString VornTcpLinkReport::method(const QSslSocket* socket, Method which)
{
    // No socket and no encryption give different words, so a caller can tell them apart.
    if (!socket)
        return QStringLiteral("UnknownMethod");
    if (!socket->isEncrypted())
        return QStringLiteral("NoEncrypted");
    const QSslCipher cipher = socket->sessionCipher();
    switch (which) {
    case Encryption:
        return VORN_SSLUtils::encryptionMethod(cipher);
    case Authentication:
        return VORN_SSLUtils::authenticationMethod(cipher);
    // Every value other than the two above is answered with the key exchange.
    default:
        return VORN_SSLUtils::keyExchangeMethod(cipher);
    }
}

// -1 without a socket, 0 on a plain link, otherwise the cipher's used or supported bits.
int VornTcpLinkReport::bits(const QSslSocket* socket, bool used)
{
    if (!socket)
        return -1;
    if (!socket->isEncrypted())
        return 0;
    const QSslCipher cipher = socket->sessionCipher();
    return used ? VORN_SSLUtils::usedBits(cipher) : VORN_SSLUtils::supportedBits(cipher);
}

QString VornTcpLinkReport::mode(const QSslSocket* socket)
{
    // A missing socket is described like an unencrypted one.
    return VORN_SSLUtils::modeText(socket ? socket->mode() : QSslSocket::UnencryptedMode);
}

void VornTcpLinkReport::addCipher(const QSslSocket* socket, QVariantMap* info)
{
    // A plain link leaves the map untouched, so the cipher keys are absent rather than empty.
    if (!socket || !socket->isEncrypted())
        return;
    const QSslCipher cipher = socket->sessionCipher();
    VORN_SSLUtils::clientInfo(cipher, *info);
    // Inserted last, so this text replaces any sslProto entry already in the map.
    info->insert(QStringLiteral("sslProto"), VORN_SSLUtils::linkProtocolText(cipher));
}

QVariantMap VornTcpLinkReport::clientInfo(const QSslSocket* socket, const VornFraming& framing,
                                         const VornTrafficCounters& traffic, const QString& verifyMode)
{
    QVariantMap info;
    info.insert(QStringLiteral("addr"), peerAddress(socket, false));
    // The socket is used unchecked from here on, so it must not be null.
    info.insert(QStringLiteral("port"), int(socket->peerPort()));
    info.insert(QStringLiteral("socketDescriptor"), quint64(socket->socketDescriptor()));
    framing.addLinkState(&info, traffic);
    info.insert(QStringLiteral("tcpIpVer"), VornAddressText::version(socket->localAddress()));
    info.insert(QStringLiteral("verifyMode"), verifyMode);
    addCipher(socket, &info);
    return info;
}

// A raw send names no packing, and a blank where the crypt word would stand.
QString VornTcpLinkReport::sendLine(bool rawSend, bool encrypted, bool compressed, const QString& peerAddress,
                                    int peerPort, qint64 size)
{
    // The blank belongs to the word, so leaving the word out leaves no gap.
    const QString crypted = tr("зашифрованное") + QLatin1Char(' ');
    if (rawSend)
        return tr("отправить %1%2сообщение для %3:%4 %5 b")
            .arg(encrypted ? crypted : QStringLiteral(" "), QString(), peerAddress)
            .arg(peerPort)
            .arg(size);
    // Encryption hides compression: with both set only the encrypted word appears, and with
    // neither the text is empty.
    const QString kind = encrypted ? crypted : (compressed ? tr("упакованное") + QLatin1Char(' ') : QString());
    // The three arg calls fill the marks in order: for peer h, port 80 and size 12 the line ends
    // in h:80 12 b.
    return tr("отправить %1сообщение для %2:%3 %4 b").arg(kind, peerAddress).arg(peerPort).arg(size);
}
