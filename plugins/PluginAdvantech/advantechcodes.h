#ifndef ADVANTECHCODES_H
#define ADVANTECHCODES_H

#include <QString>

// The DAQ library's result codes and their texts.
class AdvantechCodes
{
public:
    AdvantechCodes() = delete;

    static constexpr quint32 kSuccess = 0;
    // Also what an object records when it never reached the library.
    static constexpr quint32 kUndefined = 0xE000FFFF;
    // Codes above this one are errors; below it, warnings and success.
    static constexpr quint32 kLastNonError = 0xBFFFFFFF;

    static QString text(quint32 code);
};

#endif
