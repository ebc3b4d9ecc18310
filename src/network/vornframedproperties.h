#ifndef VORNFRAMEDPROPERTIES_H
#define VORNFRAMEDPROPERTIES_H

// The script properties of the framing settings (VORNFramedSettings), of
// the traffic counters and of a link's addresses and TLS session, declared
// once for every socket object. moc expands these macros as the compiler
// does, so each class's meta-object holds the block as its own, in the order
// scripts enumerate it; the class provides the accessors, most of them by
// being a VORNFramedSettings.

#define VORN_FRAMED_SIZE_PROPERTY Q_PROPERTY(uint maxFrameSize READ maxFrameSize WRITE setMaxFrameSize)

// How a framed reader waits for the rest of a frame and hands raw input on.
#define VORN_FRAMED_READING_PROPERTIES \
    Q_PROPERTY(uchar intrval READ intrval WRITE setIntrval) \
    Q_PROPERTY(bool bin READ bin WRITE setBin)

// The traffic counters (VornTrafficReadout), in the type Counter.
#define VORN_TRAFFIC_PROPERTIES(Counter) \
    Q_PROPERTY(Counter inCount READ inCount) \
    Q_PROPERTY(Counter outCount READ outCount) \
    Q_PROPERTY(Counter inCountBytes READ inCountBytes) \
    Q_PROPERTY(Counter outCountBytes READ outCountBytes)

// Where a link is bound and whom it talks to.
#define VORN_ADDRESS_PROPERTIES \
    Q_PROPERTY(QString localAddress READ localAddress) \
    Q_PROPERTY(QString localAddressV6 READ localAddressV6) \
    Q_PROPERTY(int localPort READ localPort) \
    Q_PROPERTY(QString peerAddress READ peerAddress) \
    Q_PROPERTY(QString peerAddressV6 READ peerAddressV6) \
    Q_PROPERTY(int peerPort READ peerPort) \
    Q_PROPERTY(QString peerName READ peerName)

// What a link's TLS session settled on. Protocol: the protocol property,
// which only the side that opens the link may set.
#define VORN_TLS_SESSION_PROPERTIES(Protocol) \
    Protocol \
    Q_PROPERTY(QString sslEncrypt READ encryptionMethod) \
    Q_PROPERTY(QString sslAuth READ authenticationMethod) \
    Q_PROPERTY(QString sslKeyExch READ keyExchangeMethod) \
    Q_PROPERTY(int sslBitsSupport READ supportedBits) \
    Q_PROPERTY(int sslBitsUsed READ usedBits)

// The addresses and TLS session of a client a script connects, and whether
// it asks for TLS.
#define VORN_CLIENT_LINK_PROPERTIES \
    VORN_ADDRESS_PROPERTIES \
    VORN_TLS_SESSION_PROPERTIES(Q_PROPERTY(QString sslProto READ protocolString WRITE setSslProto)) \
    Q_PROPERTY(bool ssl READ ssl WRITE setSsl)

// Counter: the type scripts see the four counters in. Size: the frame size
// property, or nothing where it is not the object's to set (a server's
// client follows its server's). Middle: what the object shows between raw
// and the coding properties.
#define VORN_FRAMED_PROPERTY_BLOCK(Counter, Size, Middle) \
    Q_PROPERTY(int timeout READ timeout WRITE setTimeout) \
    Size \
    Q_PROPERTY(bool raw READ raw WRITE setRaw) \
    Middle \
    Q_PROPERTY(bool compressor READ compressor WRITE setCompressor) \
    Q_PROPERTY(uchar protoSelf READ protoSelf WRITE protoSelf) \
    Q_PROPERTY(uchar protoDest READ protoDest) \
    Q_PROPERTY(bool crypt READ crypt WRITE setCrypt) \
    Q_PROPERTY(QString cryptPsw READ cryptPsw WRITE setCryptPsw) \
    VORN_TRAFFIC_PROPERTIES(Counter)

// The whole block, as the objects that read frames themselves show it.
#define VORN_FRAMED_PROPERTIES(Counter) \
    VORN_FRAMED_PROPERTY_BLOCK(Counter, VORN_FRAMED_SIZE_PROPERTY, VORN_FRAMED_READING_PROPERTIES)

// The client table of a local or TCP server (VornFramedServerCore).
#define VORN_FRAMED_SERVER_PROPERTIES \
    Q_PROPERTY(QVariant clientDescriptors READ clientDescriptors) \
    Q_PROPERTY(int clientCount READ clientCount) \
    Q_PROPERTY(int maxClients READ maxPendingConnections WRITE setMaxPendingConnections) \
    Q_PROPERTY(int clientLimit READ clientLimit WRITE setClientLimit)

// What the clients of a local or TCP server follow of it
// (VornFramedServerSettings), shown by the server and by each client.
#define VORN_FRAMED_FOLLOWED_PROPERTIES \
    Q_PROPERTY(bool traceLog READ traceLog WRITE setTraceLog) \
    Q_PROPERTY(int stopChar READ stopChar WRITE setStopChar) \
    Q_PROPERTY(QString stopWord READ stopWord WRITE setStopWord)

#endif
