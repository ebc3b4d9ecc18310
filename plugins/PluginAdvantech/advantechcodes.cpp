/*
 * Turns a DAQ library result code into English text by searching a constant table, and falls back
 * to a message that shows the code in hexadecimal. Nothing here changes at run time, so lookups
 * need no lock and no set-up.
 */
#include "advantechcodes.h"

namespace {

struct CodeText
{
    // The whole 32-bit value is the key, high digit included: 0xA0000001 and 0xE0000001 are
    // separate entries with different texts.
    quint32 code;
    const char* text;
};

// The 0xA entries lie below kLastNonError and so are warnings, the 0xE entries above it and so
// errors. The codes leave gaps, as between 0xE0000029 and 0xE000FFFF, so a code cannot serve as an
// index. Texts are not unique: 0xA0000000 and 0xE000001A read the same, so a text alone does not
// tell which code came back.
const CodeText kTexts[] = {
    {0x00000000, "Successfully"},
    {0xA0000000, "The interrupt resource is not available"},
    {0xA0000001, "The parameter is out of the range"},
    {0xA0000002, "The property value is out of range"},
    {0xA0000003, "The property value is not supported"},
    {0xA0000004, "The property value conflicts with the current state"},
    {0xA0000005, "The value range of all channels in a group should be same, such as 4~20mA of PCI-1724"},
    {0xA0000006, "Some properties of a property set are failed to be written into device"},
    {0xA0000007, "The operation had been stopped"},
    {0xA0000008, "The operation is time-out"},
    {0xA0000009, "The cache is over-run"},
    {0xA000000A, "The channel is burn-out"},
    {0xA000000B, "The current data record is end"},
    {0xA000000C, "The specified profile is not valid"},
    {0xA000000D, "Firmware version is not newer than the FW in Device"},
    {0xE0000000, "The handle is NULL or its type doesn't match the required operation"},
    {0xE0000001, "The parameter value is out of range"},
    {0xE0000002, "The parameter value is not supported"},
    {0xE0000003, "The parameter value format is not the expected"},
    {0xE0000004, "Not enough memory is available to complete the operation"},
    {0xE0000005, "The data buffer is null"},
    {0xE0000006, "The data buffer is too small for the operation"},
    {0xE0000007, "The data length exceeded the limitation"},
    {0xE0000008, "The required function is not supported"},
    {0xE0000009, "The required event is not supported"},
    {0xE000000A, "The required property is not supported"},
    {0xE000000B, "The required property is read-only"},
    {0xE000000C, "The specified property value conflicts with the current state"},
    {0xE000000D, "The specified property value is out of range"},
    {0xE000000E, "The specified property value is not supported"},
    {0xE000000F, "The handle hasn't own the privilege of the operation the user wanted"},
    {0xE0000010, "The required privilege is not available because someone else had own it"},
    {0xE0000011, "The driver of specified device was not found"},
    {0xE0000012, "The driver version of the specified device mismatched"},
    {0xE0000013, "The loaded driver count exceeded the limitation"},
    {0xE0000014, "The device is not opened"},
    {0xE0000015, "The required device does not exist"},
    {0xE0000016, "The required device is unrecognized by driver"},
    {0xE0000017, "The configuration data of the specified device is lost or unavailable"},
    {0xE0000018, "The function is not initialized and can't be started"},
    {0xE0000019, "The function is busy"},
    {0xE000001A, "The interrupt resource is not available"},
    {0xE000001B, "The DMA channel is not available"},
    {0xE000001C, "Time out when reading/writing the device"},
    {0xE000001D, "The given signature does not match with the device current one"},
    {0xE000001E, "The function cannot be executed while the buffered AI is running"},
    {0xE000001F, "The value range is not available in single-ended mode"},
    {0xE0000020, "The value range is not available in 50omh input impedance mode"},
    {0xE0000021, "The coupling type is not available in 50omh input impedance mode"},
    {0xE0000022, "The coupling type is not available in IEPE mode"},
    {0xE0000023, "The Communication is failed when reading/writing the device"},
    {0xE0000024, "The device's 'fix number' conflicted with other device's"},
    {0xE0000025, "The Trigger source conflicted with other trigger configuration"},
    {0xE0000026, "All properties of a property set are failed to be written into device"},
    {0xE0000027, "These devices can not be merged as a Fusion Device"},
    {0xE0000028, "Open File error"},
    {0xE0000029, "File is not for the device"},
    {0xE000FFFF, "Undefined error"},
};

} // namespace

QString AdvantechCodes::text(quint32 code)
{
    // The first match wins, so a second entry with the same code would never be reached; otherwise
    // the order of the table does not matter. Texts are read as Latin-1, one character a byte,
    // which an entry with other characters would not survive.
    for (const CodeText& entry : kTexts) {
        if (entry.code == code)
            return QLatin1String(entry.text);
    }
    // Only the digits are put in upper case, which keeps the prefix as 0x: 0xE0000099 gives
    // "Unknown error code: 0xE0000099". There is no padding with zeros, so code 1 ends in 0x1.
    return QStringLiteral("Unknown error code: 0x%1").arg(QString::number(code, 16).toUpper());
}
