#ifndef QRCODEGEN_SVG_H
#define QRCODEGEN_SVG_H

#include <QString>
#include <cstdint>

// The SVG text of an encoded code (qrcodegen's buffer): one white rect and
// one black path of unit squares, `border` light modules around the code.
// A negative border gives an empty text.
QString qrcodegen_toSvgString(const uint8_t qrcode[], int border);

#endif
