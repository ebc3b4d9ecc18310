#ifndef VORNCOMMANDLINE_H
#define VORNCOMMANDLINE_H

#include <QString>
#include <QStringList>

// The host's own command-line options, read without side effects; the
// server applies them.
class VornCommandLine
{
public:
    static VornCommandLine parse(const QStringList& arguments);

    // Decimal, or hexadecimal with "0x" or when decimal fails. Below 2 (or 0
    // in its low 16 bits) means an automatic port, 65535; no number leaves
    // the port as it was, 0 becoming 65535.
    static quint16 portValue(const QString& text, quint16 previous);
    // The value after the first "-n" (the service kit's option), empty when
    // "-n" is missing or the last argument.
    static QString serviceName(const QStringList& arguments);

    bool cfgGiven = false;
    QString cfgFile;
    quint16 httpPort = 0;
    quint16 httpsPort = 0;
    bool thresholdSeen = false;
    bool thresholdGiven = false;
    int threshold = 0;
    bool sizeGiven = false;
    double sizeBytes = 0;
    QString logDir;
    QString termCodec;
    bool cmdGiven = false;
    QString cmdValue;

private:
    void apply(const QString& option, const QString& value);
};

#endif
