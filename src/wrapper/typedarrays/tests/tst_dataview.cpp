/*
 * Runs short scripts against DataView and compares the text they give with the text expected. Data
 * functions fill a table with a name, a script and an expected text, and the test function of the
 * same name hands the current row to m_post.compareRow(). Qt Test calls init() before a row and
 * cleanup() after it, so the shared m_post is started and stopped around every comparison. The
 * last test has no table: it deletes the native view from C++ and then asks the wrapper that is
 * left.
 */
#include <QtTest>

#include "posthost.h"

// DataView: windows of a buffer, byte orders, the conversions of its
// setters, and accesses outside the window.
class tst_DataView : public QObject
{
    Q_OBJECT
private slots:
    // If QVERIFY fails here Qt skips the row and reports it as failed, because no script could run
    // without the post.
    void init()
    {
        setLogThreshold(0);
        QVERIFY(m_post.startScriptPost(QStringLiteral("typed"), PostHost::kScriptHelpers));
    }
    // Qt calls this after a failed row too, so a started post does not stay up into the next
    // init().
    void cleanup() { m_post.stop(); }
    // Qt Test finds the data function by its name, the test's name plus _data, and runs it first
    // to build the table. Both must be declared under private slots, so a new group of rows needs
    // a pair like this one.
    void byteOrders_data();
    void byteOrders() { m_post.compareRow(); }
    void values_data();
    void values() { m_post.compareRow(); }
    void windows_data();
    void windows() { m_post.compareRow(); }
    void windowBounds_data();
    void windowBounds() { m_post.compareRow(); }
    void accessesOutsideTheWindow_data();
    void accessesOutsideTheWindow() { m_post.compareRow(); }
    void viewsInTurn_data();
    void viewsInTurn() { m_post.compareRow(); }
    // Without a _data partner this runs once, and it does its own comparison.
    void goneViewsLeaveNoTrace();

private:
    PostHost m_post;
};

// Values go in through the view and are looked at through a Uint8Array over the same buffer. The
// order is thus seen in memory, where a setter and a getter that err in the same way could not
// hide it.
void tst_DataView::byteOrders_data()
{
    PostHost::addColumns();
    const char* setUp = "var b = new ArrayBuffer(8); var v = new DataView(b); var bytes = new Uint8Array(b); ";
    // 0x1234 has the high byte 0x12 = 18 and the low byte 0x34 = 52. Without the last argument the
    // high byte comes first.
    PostHost::addRow(setUp, "setInt16 is big-endian", "v.setInt16(0, 0x1234); bytes[0] + ',' + bytes[1]", "18,52");
    // The bytes 0x12, 0x34 read with the low byte first make 0x3412 = 13330.
    PostHost::addRow(setUp, "little-endian read", "v.setInt16(0, 0x1234); v.getInt16(0, true)", "13330");
    PostHost::addRow(setUp, "little-endian write", "v.setUint16(0, 0x1234, true); bytes[0] + ',' + bytes[1]", "52,18");
    // The expected 0x01020304 = 16909060 holds where typed arrays read the low byte first; high
    // byte first would give 0x04030201 = 67305985.
    PostHost::addRow(setUp, "agrees with typed arrays", "v.setUint32(0, 0x01020304, true); new Uint32Array(b)[0]", "16909060");
    PostHost::addRow(setUp, "Int32 big-endian", "v.setInt32(0, -2); list(bytes.subarray(0, 4))", "255,255,255,254");
    // The smallest value is -2^63, a single set bit at the top, so the first byte is 128 and the
    // rest 0. Read the other way round, that 128 is the lowest byte and the number is 128.
    PostHost::addRow(setUp, "BigInt64", "v.setBigInt64(0, BigInt.MIN); bytes[0] + ',' + v.getBigInt64(0).toString() + ','"
                    " + v.getBigInt64(0, true).toString()",
        "128,-9223372036854775808,128");
    // The double 1 is 0x3FF0000000000000, so with the low byte first its top byte 0x3F = 63 lands
    // in the last place.
    PostHost::addRow(setUp, "Float64 little-endian", "v.setFloat64(0, 1, true); bytes[7] + ',' + v.getFloat64(0, true)", "63,1");
}

// Writes and reads use the same byte order here, so it cancels out and what remains visible is the
// conversion of the value.
void tst_DataView::values_data()
{
    PostHost::addColumns();
    const char* setUp = "var v = new DataView(new ArrayBuffer(8)); ";
    // -1 becomes 0xFFFF, which reads as -1 when signed and as 65535 when unsigned.
    PostHost::addRow(setUp, "Uint16 of -1", "v.setUint16(0, -1); v.getInt16(0) + ',' + v.getUint16(0)", "-1,65535");
    // 4294967301 is 2^32 + 5, so 5 is left.
    PostHost::addRow(setUp, "Int32 wraps modulo 2^32", "v.setInt32(0, 4294967301); v.getInt32(0)", "5");
    PostHost::addRow(setUp, "Int32 NaN", "v.setInt32(0, NaN); v.getInt32(0)", "0");
    PostHost::addRow(setUp, "Uint32", "v.setUint32(0, -1); v.getUint32(0)", "4294967295");
    PostHost::addRow(setUp, "Float32", "v.setFloat32(0, 0.1); v.getFloat32(0)", "0.10000000149011612");
    PostHost::addRow(setUp, "Float64 NaN", "v.setFloat64(0, NaN); v.getFloat64(0)", "NaN");
    PostHost::addRow(setUp, "Float64 round trip", "v.setFloat64(0, 1 / 3); v.getFloat64(0) === 1 / 3", "true");
    PostHost::addRow(setUp, "BigUint64 getter", "BigInt.isBigUint(v.getBigUint64(0))", "true");
    PostHost::addRow(setUp, "BigUint64 of -1", "v.setBigUint64(0, -1); v.getBigUint64(0).toString()", "18446744073709551615");
    // The object is no number a BigInt64 could take. The setter must leave the 5 from the call
    // before in place instead of clearing it.
    PostHost::addRow(setUp, "BigInt64 refusal writes nothing", "v.setBigInt64(0, 5); v.setBigInt64(0, {}); v.getBigInt64(0).toString()",
        "5");
    // The answer is undefined for a written value and for the text 'x' alike, so a script cannot
    // tell from it whether the bytes changed.
    PostHost::addRow(setUp, "setters answer undefined", "String(v.setInt16(0, 1)) + String(v.setBigInt64(0, 'x'))", "undefinedundefined");
    PostHost::addRow(setUp, "called on no view", "error(function () { DataView.prototype.getInt16.call({}, 0); })", "Error: DataView: invalid");
    PostHost::addRow(setUp, "called on the prototype", "error(function () { DataView.prototype.getInt16(0); })", "Error: DataView: invalid");
    // A typed array also stands for a buffer, yet it is refused like the plain object above: the
    // accessors ask for a view, not for anything that has bytes.
    PostHost::addRow(setUp, "called on a typed array", "error(function () { DataView.prototype.setInt16.call(new Int8Array(2), 0, 1); })",
        "Error: DataView: invalid");
}

void tst_DataView::windows_data()
{
    PostHost::addColumns();
    PostHost::addRow("whole buffer", "var v = new DataView(new ArrayBuffer(8)); v.byteOffset + ',' + v.byteLength", "0,8");
    // Position 0 of the window is byte 2 of the buffer. The bytes there are 7 and 0, which make 7
    // with the low byte first.
    PostHost::addRow("from an offset", "var b = new ArrayBuffer(8); new Uint8Array(b)[2] = 7; var v = new DataView(b, 2);"
                                         " v.byteLength + ',' + v.getUint16(0, true)",
                       "6,7");
    PostHost::addRow("plain call", "DataView(new ArrayBuffer(4)).byteLength", "4");
    PostHost::addRow("prototype", "Object.getPrototypeOf(new DataView(new ArrayBuffer(1))) === DataView.prototype", "true");
    // The window is bytes 2 and 3. A 4-byte write at 0 would reach bytes 4 and 5, so it throws,
    // and the zeros there show that no part of it was written. The 2-byte write fits exactly.
    PostHost::addRow("a window keeps to its bytes",
                       "var b = new ArrayBuffer(8); var v = new DataView(b, 2, 2); error(function () { v.setInt32(0, -1); });"
                       " v.setInt16(0, -1); list(new Uint8Array(b))",
                       "0,0,255,255,0,0,0,0");
    PostHost::addRow("no buffer", "error(function () { new DataView(); })", "Error: DataView: invalid ArrayBuffer");
    // Scripts that want a DataView and a typed array over the same bytes therefore create the
    // ArrayBuffer first and build both on it.
    PostHost::addRow("a typed array's own buffer has no native",
                       "error(function () { new DataView(new Int8Array(4).buffer); })",
                       "Error: DataView: invalid ArrayBuffer");
    PostHost::addRow("a number", "error(function () { new DataView(8); })", "Error: DataView: invalid ArrayBuffer");
    // An offset equal to the buffer's length is still valid and leaves an empty window; one more
    // is an error.
    PostHost::addRow("offset at the end", "new DataView(new ArrayBuffer(4), 4).byteLength", "0");
}

// Only a missing or undefined length takes the rest of the buffer; offsets
// and lengths are integers that never wrap, and any that leaves the buffer
// is refused.
void tst_DataView::windowBounds_data()
{
    PostHost::addColumns();
    const char* setUp = "var b = new ArrayBuffer(8); function shape(v) { return v.byteOffset + ',' + v.byteLength; } ";
    // Taking 0 for a missing length would give "0,8" here.
    PostHost::addRow(setUp, "length 0 is empty", "shape(new DataView(b, 0, 0))", "0,0");
    PostHost::addRow(setUp, "length 0 from an offset", "shape(new DataView(b, 2, 0))", "2,0");
    PostHost::addRow(setUp, "length 0 at the end", "shape(new DataView(b, 8, 0))", "8,0");
    PostHost::addRow(setUp, "no length is the rest", "shape(new DataView(b, 2))", "2,6");
    PostHost::addRow(setUp, "undefined length is the rest", "shape(new DataView(b, 2, undefined))", "2,6");
    PostHost::addRow(setUp, "fractions drop", "shape(new DataView(b, 1.9, 2.9))", "1,2");
    // Creating an empty view is allowed; reading from it fails because even position 0 has no byte
    // behind it.
    PostHost::addRow(setUp, "an empty view reads nothing",
                       "error(function () { new DataView(b, 0, 0).getInt16(0); })",
                       "RangeError: DataView: position outside the view");
    PostHost::addRow(setUp, "offset past the buffer", "error(function () { new DataView(b, 9); })",
                       "RangeError: DataView: byteOffset out of range");
    PostHost::addRow(setUp, "negative offset", "error(function () { new DataView(b, -1); })",
                       "RangeError: DataView: byteOffset out of range");
    // Cut to 32 bits, 2^32 is 0 and would pass as a view of the whole buffer, so the range has to
    // be checked before the number is narrowed.
    PostHost::addRow(setUp, "offset 2^32 does not wrap to 0", "error(function () { new DataView(b, 4294967296); })",
                       "RangeError: DataView: byteOffset out of range");
    // The offset 4 is fine by itself and leaves 4 bytes, so it is the length 5 that the error
    // names.
    PostHost::addRow(setUp, "length past the buffer", "error(function () { new DataView(b, 4, 5); })",
                       "RangeError: DataView: length out of range");
    PostHost::addRow(setUp, "negative length", "error(function () { new DataView(b, 0, -1); })",
                       "RangeError: DataView: length out of range");
    PostHost::addRow(setUp, "length 2^32 + 1 does not wrap to 1",
                       "error(function () { new DataView(b, 0, 4294967297); })",
                       "RangeError: DataView: length out of range");
}

// Every access whose bytes leave the window throws, before the value to
// write is converted, and writes nothing.
void tst_DataView::accessesOutsideTheWindow_data()
{
    PostHost::addColumns();
    // The window is bytes 2 to 5 of the buffer. The value counts how often it is converted, which
    // lets a row prove that a refused write did not even run the script's valueOf.
    const char* setUp = "var b = new ArrayBuffer(8); var v = new DataView(b, 2, 4); var bytes = new Uint8Array(b);"
                        " var converted = 0; var value = {valueOf: function () { ++converted; return -1; }}; ";
    const char* outside = "RangeError: DataView: position outside the view";
    // The end of the access counts, not just its start: 4 bytes from 1 end at 5, past the window's
    // length of 4, although the buffer itself would go on.
    PostHost::addRow(setUp, "getInt32 at 1", "error(function () { v.getInt32(1); })", outside);
    PostHost::addRow(setUp, "getInt16 at 3", "error(function () { v.getInt16(3); })", outside);
    PostHost::addRow(setUp, "getInt16 at -1", "error(function () { v.getInt16(-1); })", outside);
    PostHost::addRow(setUp, "getUint16 at 2^32 does not wrap to 0", "error(function () { v.getUint16(4294967296); })",
                       outside);
    PostHost::addRow(setUp, "getFloat64 wider than the view", "error(function () { v.getFloat64(0); })", outside);
    PostHost::addRow(setUp, "getBigUint64", "error(function () { v.getBigUint64(0); })", outside);
    PostHost::addRow(setUp, "getUint32 at Infinity", "error(function () { v.getUint32(Infinity); })", outside);
    // The text holds the error, the number of conversions and the buffer's bytes, so a check made
    // after the conversion would show as a 1 in the middle.
    PostHost::addRow(setUp, "setInt32 at 1 converts and writes nothing",
                       "error(function () { v.setInt32(1, value); }) + ';' + converted + ';' + list(bytes)",
                       "RangeError: DataView: position outside the view;0;0,0,0,0,0,0,0,0");
    PostHost::addRow(setUp, "setBigInt64 writes nothing",
                       "error(function () { v.setBigInt64(0, BigInt.MIN); }) + ';' + list(bytes)",
                       "RangeError: DataView: position outside the view;0,0,0,0,0,0,0,0");
    PostHost::addRow(setUp, "setFloat32 at -1", "error(function () { v.setFloat32(-1, value); }) + ';' + converted",
                       "RangeError: DataView: position outside the view;0");
    // 2 bytes from position 2 end at 4, exactly the window's length. They land in bytes 4 and 5 of
    // the buffer, and the value is converted once.
    PostHost::addRow(setUp, "the last bytes inside",
                       "v.setInt16(2, value); [converted, v.getInt16(2), list(bytes)].join(';')",
                       "1;-1;0,0,0,0,255,255,0,0");
    // 1.9 becomes position 1, which is byte 3 of the buffer, and 0x0102 is stored as 1, 2.
    PostHost::addRow(setUp, "a fraction drops", "v.setInt16(1.9, 0x0102); bytes[3] + ',' + bytes[4]",
                       "1,2");
}

// Accessors that meet several views one after another, and objects that
// only lead to a view, each reach their own view's bytes.
void tst_DataView::viewsInTurn_data()
{
    PostHost::addColumns();
    // Every view has a buffer of its own that holds a different number, so the number read tells
    // which view was reached.
    const char* setUp = "function viewOf(x) { var v = new DataView(new ArrayBuffer(4)); v.setInt32(0, x); return v; }"
                        "var views = [viewOf(1), viewOf(2), viewOf(3)];";
    // One call place meets the views 1, 2, 3 over three rounds; an accessor that held on to the
    // view before would repeat a digit.
    PostHost::addRow(setUp, "three views in turn", "var s = []; for (var r = 0; r < 3; ++r) for (var i = 0; i < 3; ++i)"
                                                  " s.push(views[i].getInt32(0)); s.join('')",
                     "123123123");
    // o is no view but inherits from the second one, so its reads give 2. The read of the first
    // view in between makes sure that neither answer sticks.
    PostHost::addRow(setUp, "an object over a view", "function F() {} F.prototype = views[1]; var o = new F();"
                                                     " [o.getInt32(0), views[0].getInt32(0), o.getInt32(0)].join()",
                     "2,1,2");
    // The accessor is fetched from the first view, but the object it is called on decides: 3, then
    // 1.
    PostHost::addRow(setUp, "a call on another view's accessor",
                     "var get = views[0].getInt32; [get.call(views[2], 0), get.call(views[0], 0)].join()", "3,1");
}

// A view that goes leaves nothing by which its wrapper's address would
// still lead to it: the view is deleted here as the collector deletes it,
// while the wrapper, which the collector would take with it, stays to be
// asked.
void tst_DataView::goneViewsLeaveNoTrace()
{
    // The read before the end of the script matters: whatever an accessor keeps after a successful
    // access is in place when the view goes.
    const QScriptValue wrapper = m_post.run(QStringLiteral("var d = new DataView(new ArrayBuffer(4)); d.setInt32(0, -1);"
                                                           " d.getInt32(0); d"));
    // From here on the native object is gone, while the script variable d and the value held here
    // still refer to its wrapper.
    delete wrapper.toQObject();
    // Fetching the accessor from the prototype keeps the test independent of how d finds its own
    // members now. The error must be the one for an object that never was a view.
    QCOMPARE(m_post.text(QStringLiteral("error(function () { DataView.prototype.getInt32.call(d, 0); })")), QStringLiteral("Error: DataView: invalid"));
}

// The .moc file below has to follow the class, because a Q_OBJECT class defined in a .cpp file
// gets its generated code by this include.
VORN_POST_TEST_MAIN(tst_DataView)
#include "tst_dataview.moc"
