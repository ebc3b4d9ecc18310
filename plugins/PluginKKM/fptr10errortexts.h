#ifndef FPTR10ERRORTEXTS_H
#define FPTR10ERRORTEXTS_H

#include <QString>

// The plug-in's own text for a driver error code: it needs neither the
// driver nor a handle.
class Fptr10ErrorTexts
{
public:
    Fptr10ErrorTexts() = delete;

    // The driver library or the called function is not there; nothing ran.
    static constexpr int kNotAvailable = -65535;
    // A script value of a type the driver cannot take; nothing was sent.
    static constexpr int kUnsupportedType = -65534;

    static QString text(int code);
};

#endif
