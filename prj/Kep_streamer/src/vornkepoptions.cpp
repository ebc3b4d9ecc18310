/*
 * Walks the argument list once, left to right, and offers each word first to the lone switch, then
 * to the options joined to their value by `=`, then to those whose value is the next word. Words
 * that none of them knows are skipped silently. Refused intervals, counts, UDP ports and listener
 * addresses are collected in `refusals`, while a refused "-p" shows only in the port value itself.
 */
#include "vornkepoptions.h"

#include <QHostAddress>

namespace {

constexpr quint16 invalidPort = 65535;
constexpr int maxSnapshotLimit = 100000;
constexpr int maxSnapshotFiles = 100000;
// A terabyte a minute: past it the budget bounds nothing.
constexpr int maxSnapshotMiB = 1024 * 1024;

const char* const valuedOptions[] = {"-cfg", "-p", "-lt", "-ld", "-tc"};

bool sameWord(const QString& argument, const char* word)
{
    return argument.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

QString prefixValue(const QString& argument)
{
    // Only the first `=` separates, so "-file=a=b" gives "a=b".
    return argument.mid(argument.indexOf(QLatin1Char('=')) + 1);
}

// "1f90" is not decimal, so it is read as hexadecimal.
bool readPortNumber(const QString& value, qint64* number)
{
    bool ok = false;
    if (value.size() > 2 && value.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        *number = value.mid(2).toLongLong(&ok, 16);
        return ok;
    }
    *number = value.toLongLong(&ok, 10);
    // Decimal comes first, so "3005" stays 3005, while "1f90" fails there and becomes 8080.
    if (!ok)
        *number = value.toLongLong(&ok, 16);
    return ok;
}

} // namespace

VornKepOptions VornKepOptions::parse(const QStringList& arguments)
{
    VornKepOptions options;
    options.given = arguments.size() > 1;
    int i = 1;
    while (i < arguments.size()) {
        const QString& argument = arguments.at(i);
        if (sameWord(argument, "-nofile")) {
            options.noFile = true;
            ++i;
            continue;
        }
        if (options.readPrefixed(argument)) {
            ++i;
            continue;
        }
        // The last word has no value after it, so there is nothing more to read.
        if (i + 1 >= arguments.size())
            break;
        bool valued = false;
        for (const char* option : valuedOptions)
            valued = valued || sameWord(argument, option);
        if (!valued) {
            ++i;
            continue;
        }
        const QString& next = arguments.at(i + 1);
        // Only the option is skipped here. The next word gets its own turn, so "-cfg -p 3005"
        // still sets the port.
        if (next.startsWith(QLatin1Char('-'))) {
            ++i;
            continue;
        }
        // Lower-cased because readValued() compares exactly, whereas the match above ignored case.
        options.readValued(argument.toLower(), next);
        i += 2;
    }
    return options;
}

bool VornKepOptions::readPrefixed(const QString& argument)
{
    if (argument.startsWith(QLatin1String("-addr="))) {
        address = prefixValue(argument);
    } else if (argument.startsWith(QLatin1String("-file="))) {
        file = prefixValue(argument);
    } else if (argument.startsWith(QLatin1String("-interval_ms="))) {
        readInterval(prefixValue(argument));
    } else if (argument.startsWith(QLatin1String("-udp1="))) {
        readUdp(prefixValue(argument), Refusal::Udp1, &udp1);
    } else if (argument.startsWith(QLatin1String("-udp2="))) {
        readUdp(prefixValue(argument), Refusal::Udp2, &udp2);
    } else if (argument.startsWith(QLatin1String("-wsaddr="))) {
        const QString value = prefixValue(argument);
        // The temporary only tests the text. It must be a numeric address: "localhost" is refused,
        // since setAddress() resolves no names.
        if (QHostAddress().setAddress(value))
            wsAddress = value;
        else
            refusals.append({Refusal::WsAddress, value, 0});
    } else if (argument.startsWith(QLatin1String("-snapshots="))) {
        readCount(prefixValue(argument), Refusal::SnapshotLimit, maxSnapshotLimit, &snapshotLimit);
    } else if (argument.startsWith(QLatin1String("-snapfiles="))) {
        readCount(prefixValue(argument), Refusal::SnapshotFiles, maxSnapshotFiles, &snapshotFiles);
    } else if (argument.startsWith(QLatin1String("-snapmib="))) {
        readCount(prefixValue(argument), Refusal::SnapshotMiB, maxSnapshotMiB, &snapshotMiB);
    } else {
        return false;
    }
    return true;
}

void VornKepOptions::readValued(const QString& option, const QString& value)
{
    if (option == QLatin1String("-cfg")) {
        cfgGiven = true;
        cfg = value;
    } else if (option == QLatin1String("-p")) {
        readPort(value);
    } else if (option == QLatin1String("-lt")) {
        thresholdGiven = true;
        threshold = value.toInt();
    } else if (option == QLatin1String("-ld")) {
        logDirGiven = true;
        logDir = value;
    } else {
        // What remains is "-tc", as parse() passes on only the words in valuedOptions. An option
        // added there needs its own branch above, or its value lands in the codec.
        codec = value;
    }
}

void VornKepOptions::readInterval(const QString& value)
{
    bool ok = false;
    const uint number = value.toUInt(&ok, 10);
    // As a signed number, anything from 2147483648 up is negative and is refused along with 0 and
    // 1. A refusal also puts the default back over an interval accepted earlier.
    if (ok && qint32(number) > 1) {
        intervalMs = quint16(number & 0xFFFF);
        return;
    }
    intervalMs = defaultIntervalMs;
    refusals.append({Refusal::Interval, value, qint64(number)});
}

// A number from 1 up to the bound; the default stays otherwise.
void VornKepOptions::readCount(const QString& value, Refusal::Option option, int bound, int* count)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    if (ok && number >= 1 && number <= bound)
        *count = number;
    else
        refusals.append({option, value, number});
}

void VornKepOptions::readUdp(const QString& value, Refusal::Option option, quint16* port)
{
    bool ok = false;
    const int number = value.toInt(&ok, 10);
    if (ok && number >= 1 && number <= 65534) {
        *port = quint16(number);
        return;
    }
    *port = 0;
    refusals.append({option, value, 0});
}

void VornKepOptions::readPort(const QString& value)
{
    qint64 number = 0;
    if (!readPortNumber(value, &number)) {
        // Unreadable text does not displace a port taken from an earlier "-p", while a readable
        // number of 1 or less does.
        if (port == 0)
            port = invalidPort;
        return;
    }
    if (number <= 1) {
        port = invalidPort;
        return;
    }
    port = quint16(number & 0xFFFF);
    // Only the low 16 bits were kept, so 65536 has become 0, which would pass for no "-p" at all.
    if (port == 0)
        port = invalidPort;
}
