#ifndef BYTESCRIPT_H
#define BYTESCRIPT_H

// Script helpers of the ByteArray tables: hex(b) gives the bytes as
// uppercase hex digits without separators, read through the index
// properties, and s(b) their Latin-1 text.
#define VORN_BYTE_HELPERS                                                                                     \
    "function hex(b) { var t = ''; for (var i = 0; i < b.length; ++i) t += (b[i] < 16 ? '0' : '') + "          \
    "b[i].toString(16).toUpperCase(); return t; }"                                                            \
    "function s(b) { var t = ''; for (var i = 0; i < b.length; ++i) t += String.fromCharCode(b[i]); "         \
    "return t; }"

#endif
