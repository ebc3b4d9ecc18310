#ifndef VORNSERIALCODES_H
#define VORNSERIALCODES_H

#include <QCoreApplication>
#include <QString>

// The codes of serial exchanges with their texts and the names scripts see
// for protocols, parities and flow controls: one table each, shared by the
// task, the direct ports and the queues.
class VornSerialCodes
{
    Q_DECLARE_TR_FUNCTIONS(VornSerialCodes)

public:
    VornSerialCodes() = delete;

    enum Protocol { None = 0, Rtu = 1, Ascii = 2, Polimaster = 3, KkmShtr1 = 4, KkmShtr2 = 5, Int = 6 };

    enum Status { NotRun = -3, Failed = -2, Taken = -1, Done = 0, Writing = 1, Written = 2, Reading = 3 };

    enum Error {
        FrameReceivedBad = -13,
        FrameSentBad = -12,
        NotEnoughToSend = -11,
        Aborted = -10,
        NothingToWrite = -9,
        PacketTimeout = -8,
        ReadTimeout = -7,
        WriteTimeout = -6,
        QueueOverflow = -5,
        ReadFailed = -4,
        WriteFailed = -3,
        Fatal = -2,
        OpenFailed = -1,
        Ok = 0,
        ModbusDataTooLong = 15,
        PolimasterNoReply = 241,
        PolimasterDataTooLong = 242,
        PolimasterNoRequest = 243,
        ShtrixNoStart = 244,
        ShtrixDataTooLong = 245,
        FrameTooLong = 246,
        CrcMismatch = 255,
    };

    static QString statusText(int code);
    static QString errorText(int code);
    // "NONE" for a code without a name.
    static QString protocolName(int code);
    // "none" for a code without a name.
    static QString parityName(int code);
    static QString flowControlName(int code);
};

#endif
