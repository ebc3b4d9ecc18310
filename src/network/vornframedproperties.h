#ifndef VORNFRAMEDPROPERTIES_H
#define VORNFRAMEDPROPERTIES_H

// The script properties of the framing settings (VORNFramedSettings) and of
// the traffic counters, declared once for every framed socket object. moc
// expands these macros as the compiler does, so each class's meta-object
// holds the block as its own, in the order scripts enumerate it; the class
// provides the accessors, most of them by being a VORNFramedSettings.

#define VORN_FRAMED_SIZE_PROPERTY Q_PROPERTY(uint maxFrameSize READ maxFrameSize WRITE setMaxFrameSize)

// How a framed reader waits for the rest of a frame and hands raw input on.
#define VORN_FRAMED_READING_PROPERTIES \
    Q_PROPERTY(uchar intrval READ intrval WRITE setIntrval) \
    Q_PROPERTY(bool bin READ bin WRITE setBin)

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
    Q_PROPERTY(Counter inCount READ inCount) \
    Q_PROPERTY(Counter outCount READ outCount) \
    Q_PROPERTY(Counter inCountBytes READ inCountBytes) \
    Q_PROPERTY(Counter outCountBytes READ outCountBytes)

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
