/*
 * Runs tables of DataView script code in a post's engine and compares each result with the
 * expected text. The rows fall into three groups: the order of bytes, the conversion of values,
 * and the limits of the window. Most byte checks write through the view and read the same buffer
 * back through a Uint8Array, or the reverse. Invalid receivers and constructor arguments must
 * throw, while accesses outside a valid window must quietly read zero or write nothing.
 */
#include <QtTest>

#include "posthost.h"

// DataView: windows of a buffer, byte orders, the conversions of its
// setters, and accesses outside the window.
class tst_DataView : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        setLogThreshold(0);
        QVERIFY(m_post.startScriptPost(QStringLiteral("typed"), PostHost::kScriptHelpers));
    }
    void cleanup() { m_post.stop(); }
    void byteOrders_data();
    void byteOrders() { m_post.compareRow(); }
    void values_data();
    void values() { m_post.compareRow(); }
    void windows_data();
    void windows() { m_post.compareRow(); }

private:
    PostHost m_post;
};

void tst_DataView::byteOrders_data()
{
    PostHost::addColumns();
    // The view and the byte array lie over the same buffer, so a row can write through one and
    // check the single bytes through the other.
    const char* setUp = "var b = new ArrayBuffer(8); var v = new DataView(b); var bytes = new Uint8Array(b); ";
    // Without the last argument the high byte comes first: 0x12 is 18 and 0x34 is 52.
    PostHost::addRow(setUp, "setInt16 is big-endian", "v.setInt16(0, 0x1234); bytes[0] + ',' + bytes[1]", "18,52");
    // The bytes 12 34 read low byte first make 0x3412, which is 13330.
    PostHost::addRow(setUp, "little-endian read", "v.setInt16(0, 0x1234); v.getInt16(0, true)", "13330");
    PostHost::addRow(setUp, "little-endian write", "v.setUint16(0, 0x1234, true); bytes[0] + ',' + bytes[1]", "52,18");
    // 0x01020304 is 16909060. Typed arrays use the machine's byte order, so this row expects a
    // little-endian host.
    PostHost::addRow(setUp, "agrees with typed arrays", "v.setUint32(0, 0x01020304, true); new Uint32Array(b)[0]", "16909060");
    // -2 is 0xFFFFFFFE in 32 bits, so only the last byte differs from 255.
    PostHost::addRow(setUp, "Int32 big-endian", "v.setInt32(0, -2); list(bytes.subarray(0, 4))", "255,255,255,254");
    // The smallest value is 0x80 followed by seven zero bytes. Read from the other end, the 0x80
    // is the lowest byte, which gives 128.
    PostHost::addRow(setUp, "BigInt64", "v.setBigInt64(0, BigInt.MIN); bytes[0] + ',' + v.getBigInt64(0).toString() + ','"
                    " + v.getBigInt64(0, true).toString()",
        "128,-9223372036854775808,128");
    // 1 as a double is 0x3FF0000000000000, so little-endian order puts 0x3F, 63, in the last byte.
    PostHost::addRow(setUp, "Float64 little-endian", "v.setFloat64(0, 1, true); bytes[7] + ',' + v.getFloat64(0, true)", "63,1");
}

void tst_DataView::values_data()
{
    PostHost::addColumns();
    const char* setUp = "var v = new DataView(new ArrayBuffer(8)); ";
    // Both getters read the same bits, 0xFFFF: -1 when signed and 65535 when unsigned.
    PostHost::addRow(setUp, "Uint16 of -1", "v.setUint16(0, -1); v.getInt16(0) + ',' + v.getUint16(0)", "-1,65535");
    // 4294967301 is 2^32 + 5, so 5 is left.
    PostHost::addRow(setUp, "Int32 wraps modulo 2^32", "v.setInt32(0, 4294967301); v.getInt32(0)", "5");
    PostHost::addRow(setUp, "Int32 NaN", "v.setInt32(0, NaN); v.getInt32(0)", "0");
    PostHost::addRow(setUp, "Uint32", "v.setUint32(0, -1); v.getUint32(0)", "4294967295");
    // 0.1 is rounded to the nearest float when stored, and widening it to a double shows the
    // rounding error.
    PostHost::addRow(setUp, "Float32", "v.setFloat32(0, 0.1); v.getFloat32(0)", "0.10000000149011612");
    PostHost::addRow(setUp, "Float64 NaN", "v.setFloat64(0, NaN); v.getFloat64(0)", "NaN");
    PostHost::addRow(setUp, "Float64 round trip", "v.setFloat64(0, 1 / 3); v.getFloat64(0) === 1 / 3", "true");
    PostHost::addRow(setUp, "BigUint64 getter", "BigInt.isBigUint(v.getBigUint64(0))", "true");
    // All 64 bits are set, which is 2^64 - 1 when unsigned.
    PostHost::addRow(setUp, "BigUint64 of -1", "v.setBigUint64(0, -1); v.getBigUint64(0).toString()", "18446744073709551615");
    // An object cannot be converted, and the 5 written before it must still be there.
    PostHost::addRow(setUp, "BigInt64 refusal writes nothing", "v.setBigInt64(0, 5); v.setBigInt64(0, {}); v.getBigInt64(0).toString()",
        "5");
    // The second call is given text that is no number, and it too must return undefined instead of
    // throwing.
    PostHost::addRow(setUp, "setters answer undefined", "String(v.setInt16(0, 1)) + String(v.setBigInt64(0, 'x'))", "undefinedundefined");
    PostHost::addRow(setUp, "called on no view", "error(function () { DataView.prototype.getInt16.call({}, 0); })", "Error: DataView: invalid");
    PostHost::addRow(setUp, "called on the prototype", "error(function () { DataView.prototype.getInt16(0); })", "Error: DataView: invalid");
    // A typed array also lies over a buffer, but it is no DataView, so the setter must refuse it
    // as a receiver.
    PostHost::addRow(setUp, "called on a typed array", "error(function () { DataView.prototype.setInt16.call(new Int8Array(2), 0, 1); })",
        "Error: DataView: invalid");
}

void tst_DataView::windows_data()
{
    PostHost::addColumns();
    PostHost::addRow("whole buffer", "var v = new DataView(new ArrayBuffer(8)); v.byteOffset + ',' + v.byteLength", "0,8");
    // The window has 8 - 2 = 6 bytes and begins at the byte set to 7; the next byte is 0, so the
    // little-endian value is 7.
    PostHost::addRow("from an offset", "var b = new ArrayBuffer(8); new Uint8Array(b)[2] = 7; var v = new DataView(b, 2);"
                                         " v.byteLength + ',' + v.getUint16(0, true)",
                       "6,7");
    // An explicit 0 acts like a missing length, so the window runs to the buffer's end.
    PostHost::addRow("length 0 is the rest", "new DataView(new ArrayBuffer(8), 2, 0).byteLength", "6");
    PostHost::addRow("plain call", "DataView(new ArrayBuffer(4)).byteLength", "4");
    PostHost::addRow("prototype", "Object.getPrototypeOf(new DataView(new ArrayBuffer(1))) === DataView.prototype", "true");
    // Four bytes from position 1 would need byte 4, but the last one is byte 3.
    PostHost::addRow("read past the window", "var v = new DataView(new ArrayBuffer(4)); v.getInt32(1)", "0");
    // The write is dropped whole: the three bytes that would fit stay 0 as well.
    PostHost::addRow("write past the window",
                       "var b = new ArrayBuffer(4); var v = new DataView(b); v.setInt32(1, -1); list(new Uint8Array(b))",
                       "0,0,0,0");
    PostHost::addRow("position -1", "new DataView(new ArrayBuffer(4)).getInt16(-1)", "0");
    // The zero returned for a failed read still has the getter's own type.
    PostHost::addRow("BigUint64 past the window",
                       "var x = new DataView(new ArrayBuffer(4)).getBigUint64(0); BigInt.isBigUint(x) + ',' + x", "true,0");
    // The window covers bytes 2 and 3. The 32-bit write does not fit and is dropped, though the
    // buffer itself has room; the 16-bit write fills the window exactly.
    PostHost::addRow("a window keeps to its bytes",
                       "var b = new ArrayBuffer(8); var v = new DataView(b, 2, 2); v.setInt32(0, -1); v.setInt16(0, -1);"
                       " list(new Uint8Array(b))",
                       "0,0,255,255,0,0,0,0");
    PostHost::addRow("no buffer", "error(function () { new DataView(); })", "Error: DataView: invalid ArrayBuffer");
    // Passing instanceof ArrayBuffer, as such a buffer does in the ArrayBuffer tests, is not
    // enough here.
    PostHost::addRow("a typed array's own buffer has no native",
                       "error(function () { new DataView(new Int8Array(4).buffer); })",
                       "Error: DataView: invalid ArrayBuffer");
    PostHost::addRow("a number", "error(function () { new DataView(8); })", "Error: DataView: invalid ArrayBuffer");
    PostHost::addRow("offset past the buffer", "error(function () { new DataView(new ArrayBuffer(4), 5); })",
                       "Error: DataView: byteOffset out of range");
    // 2 + 3 is 5, one byte more than the buffer has.
    PostHost::addRow("length past the buffer", "error(function () { new DataView(new ArrayBuffer(4), 2, 3); })",
                       "Error: DataView: length out of range");
    // In 32 bits 2 + 4294967295 wraps to 1, which would look like a valid end, so the check must
    // not depend on that sum.
    PostHost::addRow("length that would wrap",
                       "error(function () { new DataView(new ArrayBuffer(4), 2, 4294967295); })",
                       "Error: DataView: length out of range");
    // An offset equal to the buffer's length is allowed and gives an empty window; only a larger
    // one, such as 5 above, is an error.
    PostHost::addRow("offset at the end", "new DataView(new ArrayBuffer(4), 4).byteLength", "0");
}

VORN_POST_TEST_MAIN(tst_DataView)
#include "tst_dataview.moc"
