#ifndef VORNBYTENUMBERS_H
#define VORNBYTENUMBERS_H

#include <QByteArray>
#include <QString>
#include <QVariant>

// Numbers to bytes and back, in the byte orders and word layouts of field
// devices. Writers apply the swaps to the value and then encode it; readers
// decode and then undo them, so the same layout gives the value back.
class VornByteNumbers
{
public:
    VornByteNumbers() = delete;

    enum class Kind { Uint16, Int16, Int32, Uint32, Int64, Uint64, Float, Double };

    struct Layout
    {
        bool littleEndian = false;
        // Exchange the 16-bit halves of a 32-bit value, or the words inside
        // each 32-bit half of a 64-bit one.
        bool swapWords = false;
        // Exchange the bytes of every 16-bit word.
        bool swapBytes = false;
    };

    // The bytes of one value of the kind.
    static int width(Kind kind);

    // Append one value, or each element of a list, of the kind.
    static void write(QByteArray& target, const QVariant& value, Kind kind, Layout layout);
    // The same for each kind by name.
    static void writeUint16Values(QByteArray& target, const QVariant& value, bool toLittleEndian);
    static void writeInt16Values(QByteArray& target, const QVariant& value, bool toLittleEndian);
    static void writeIntValues(QByteArray& target, const QVariant& value, bool toLittleEndian, bool swapWords_,
                               bool swapBytes_);
    static void writeUintValues(QByteArray& target, const QVariant& value, bool toLittleEndian, bool swapWords_,
                                bool swapBytes_);
    static void writeInt64Values(QByteArray& target, const QVariant& value, bool toLittleEndian, bool swapWords_,
                                 bool swapBytes_);
    static void writeUint64Values(QByteArray& target, const QVariant& value, bool toLittleEndian, bool swapWords_,
                                  bool swapBytes_);
    static void writeFloatValues(QByteArray& target, const QVariant& value, bool toLittleEndian, bool swapWords_,
                                 bool swapBytes_);
    static void writeDoubleValues(QByteArray& target, const QVariant& value, bool toLittleEndian, bool swapWords_,
                                  bool swapBytes_);

    // Whole values from the start of the bytes; a NaN reads as an invalid
    // value. Bytes left over are reported in the log under `routine`.
    static QVariantList read(const QByteArray& bytes, Kind kind, Layout layout, const char* routine);
    // 64-bit integers divided by `div`.
    static QVariantList readDivided(const QByteArray& bytes, bool isSigned, double div, Layout layout,
                                    const char* routine);

    // "0x%02X" per byte, one blank between.
    static QString printHex(const QByteArray& bytes);
    // Uppercase hexadecimal of the unsigned 32-bit value, at least `digits` long.
    static QString toStrHex(int v, int digits);

private:
    static void writeOne(QByteArray& target, const QVariant& value, Kind kind, Layout layout);
};

#endif
