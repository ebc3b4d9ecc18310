#ifndef VORNCAPTURESIZE_H
#define VORNCAPTURESIZE_H

#include <QString>

// The image size of the command line, "WIDTHxHEIGHT": both whole numbers
// above 0, a lower-case "x" after at least one character; what follows a
// second "x" is not read.
struct VornCaptureSize
{
    int width = 0;
    int height = 0;
    bool valid = false;

    static VornCaptureSize parse(const QString& text);
};

#endif
