#ifndef VORNTEXTFUNCTIONS_H
#define VORNTEXTFUNCTIONS_H

#include <QCoreApplication>
#include <QString>
#include <QVariant>

// The server's script functions over texts: base64, code pages, system
// error texts, durations and locale names.
class VornTextFunctions
{
    Q_DECLARE_TR_FUNCTIONS(VornServer)
public:
    VornTextFunctions() = delete;

    // The local 8-bit form of data, in base64.
    static QString toBase64(const QString& data);
    // Decoded and read as UTF-8 up to the first NUL.
    static QString fromBase64(const QString& data);
    // Between the terminal's code page and the named one; the text comes
    // back unchanged (and the lack is logged) when there is no such codec.
    static QString fromUtf(const QString& in, const QString& codecName);
    static QString toUtf(const QString& in, const QString& codecName);
    // The system's text of an errno value; -1 means the current errno.
    static QString lastErrorString(int errorCode);
    // "D сут. HH:MM:SS", or "HH:MM:SS" with the hours of every day added up.
    static QString upTime(uint seconds, bool shortForm);

    // A value as JSON text, indented by the given number of blanks; texts,
    // numbers and booleans as JSON scalars, an invalid value as "null".
    static QString stringify(const QVariant& value, int indent);

    // Locale names have the form "en-US".
    static bool isLocaleName(const QString& name);
    static QString localeFormatHint();
};

#endif
