/*
 * Turns the argument list into a plain record of options. parse() walks the list, decides which
 * arguments are option and value pairs, and hands each pair to apply(), which converts and stores
 * it; a later pair overwrites an earlier one. serviceName() is a separate search that parse() does
 * not use.
 */
#include "vorncommandline.h"

namespace {

// Options that parse() pairs with a value. A name added here needs a branch in apply(), and the
// other way round.
const QStringList kValueOptions = {
    QStringLiteral("-cfg"), QStringLiteral("-p"), QStringLiteral("-ps"), QStringLiteral("-lt"),
    QStringLiteral("-ls"), QStringLiteral("-ld"), QStringLiteral("-tc"),
};

bool isOption(const QString& argument, const char* name)
{
    return argument.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

} // namespace

quint16 VornCommandLine::portValue(const QString& text, quint16 previous)
{
    bool ok = false;
    qlonglong value = 0;
    if (text.size() > 2 && text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        value = text.mid(2).toLongLong(&ok, 16);
    } else {
        // Decimal goes first, so "8080" is 8080, while "1F90" fails as decimal and is then read as
        // hexadecimal, again 8080.
        value = text.toLongLong(&ok, 10);
        if (!ok)
            value = text.toLongLong(&ok, 16);
    }
    quint16 port = previous;
    if (ok)
        port = value < 2 ? 65535 : quint16(value & 0xFFFF);
    return port == 0 ? 65535 : port;
}

QString VornCommandLine::serviceName(const QStringList& arguments)
{
    for (int i = 1; i < arguments.size(); ++i) {
        if (isOption(arguments.at(i), "-n"))
            return arguments.value(i + 1);
    }
    return QString();
}

VornCommandLine VornCommandLine::parse(const QStringList& arguments)
{
    VornCommandLine line;
    // A pair needs at least three arguments, the program's name being the first.
    if (arguments.size() <= 2)
        return line;
    int i = 1;
    while (i + 1 < arguments.size()) {
        const QString& argument = arguments.at(i);
        // Tested before the dash rule, so its value may begin with '-'. Nothing after it is
        // parsed.
        if (isOption(argument, "-cmd")) {
            line.cmdGiven = true;
            line.cmdValue = arguments.at(i + 1);
            break;
        }
        const bool takesValue = kValueOptions.contains(argument, Qt::CaseInsensitive);
        const QString& value = arguments.at(i + 1);
        // A value with a leading dash is taken as the next option, and one step makes it the next
        // argument looked at: in "-p -ps 8443" the first option is dropped and the second gets
        // 8443.
        if (!takesValue || value.startsWith(QLatin1Char('-'))) {
            ++i;
            continue;
        }
        line.apply(argument, value);
        i += 2;
    }
    return line;
}

void VornCommandLine::apply(const QString& option, const QString& value)
{
    if (isOption(option, "-cfg")) {
        cfgGiven = true;
        cfgFile = QString(value).replace(QLatin1Char('\\'), QLatin1Char('/'));
    } else if (isOption(option, "-p")) {
        httpPort = portValue(value, httpPort);
    } else if (isOption(option, "-ps")) {
        httpsPort = portValue(value, httpsPort);
    } else if (isOption(option, "-lt")) {
        // Seen and given differ for bad text: "-lt abc" sets seen, clears given and leaves the
        // threshold 0.
        thresholdSeen = true;
        threshold = value.toInt(&thresholdGiven);
    } else if (isOption(option, "-ls")) {
        bool ok = false;
        const double megabytes = value.toDouble(&ok);
        // Megabytes, fractions allowed: 0.5 is stored as 524288 bytes. A later bad value clears
        // the flag but leaves the old size in place.
        sizeGiven = ok && megabytes > 0 && megabytes <= 64;
        if (sizeGiven)
            sizeBytes = megabytes * 1048576.0;
    } else if (isOption(option, "-ld")) {
        logDir = value;
    } else if (isOption(option, "-tc")) {
        termCodec = value;
    }
}
