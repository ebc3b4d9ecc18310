/*
 * Checks by script what the typed array globals look like after installation and what their
 * constructors accept, copy or refuse. A slot ending in _data fills the rows through
 * PostHost::addRow, and its partner hands the current row to PostHost::compareRow, so the
 * expectations sit in the tables alone. The first argument picks the path: a buffer gives a view
 * on its bytes, an array, typed array or object with a numeric length is copied, and a number or
 * numeric text is a length. init and cleanup restart the post around each row, which lets rows
 * replace prototypes and globals.
 */
#include <QtTest>

#include "posthost.h"

// The typed array globals of a post engine and what their constructors
// make: empty arrays, lengths, views of buffers and copies, never a view
// that reaches outside its buffer.
class tst_TypedArrayConstructors : public QObject
{
    Q_OBJECT
private slots:
    // If the post does not start, the failed QVERIFY keeps the row's test from running.
    void init()
    {
        setLogThreshold(0);
        QVERIFY(m_post.startScriptPost(QStringLiteral("typed"), PostHost::kScriptHelpers));
    }
    void cleanup() { m_post.stop(); }
    void installation_data();
    void installation();
    void construction_data();
    void construction();
    void copies_data();
    void copies();
    void refusals_data();
    void refusals();
    void arrayLikes_data();
    void arrayLikes() { m_post.compareRow(); }

private:
    PostHost m_post;
};

// Rows here look at the globals themselves: which properties exist, where on the prototype chain
// they sit, and which of them a script can list, replace or delete.
void tst_TypedArrayConstructors::installation_data()
{
    PostHost::addColumns();
    // TypedArray serves as the common end of the prototype chain and refuses to make an object,
    // with new or without it.
    PostHost::addRow("TypedArray called", "error(function () { TypedArray(); })", "Error: TypedArray is abstract");
    PostHost::addRow("TypedArray with new", "error(function () { new TypedArray(4); })", "Error: TypedArray is abstract");
    PostHost::addRow("per-type toString", "new Int16Array(4).toString() + ';' + String(new Int16Array(4))",
           "[TypedArray Int16Array];[TypedArray Int16Array]");
    PostHost::addRow("toString of a prototype", "Int8Array.prototype.toString()", "[TypedArray Int8Array]");
    // The same function gives an empty name for a plain object, so the type name comes from the
    // object it is called on and not from the function.
    PostHost::addRow("toString of a plain object", "Int8Array.prototype.toString.call({})", "[TypedArray ]");
    PostHost::addRow("BYTES_PER_ELEMENT",
           "[Int8Array, Uint8Array, Int16Array, Uint16Array, Int32Array, Uint32Array, BigInt64Array,"
           " BigUint64Array, Float32Array, Float64Array].map(function (c) { return c.BYTES_PER_ELEMENT; }).join()",
           "1,1,2,2,4,4,8,8,4,8");
    PostHost::addRow("names", "Float32Array.__typedarray_name__ + ',' + BigUint64Array.__typedarray_name__",
           "Float32Array,BigUint64Array");
    // of, from and BYTES_PER_ELEMENT need an element type, so they belong to the concrete
    // constructors and are not found on the abstract one.
    PostHost::addRow("TypedArray has no statics",
           "String(TypedArray.BYTES_PER_ELEMENT) + String(TypedArray.of) + String(TypedArray.from)",
           "undefinedundefinedundefined");
    PostHost::addRow("instances", "var a = new Int8Array(1); [a instanceof Int8Array, a instanceof TypedArray,"
                        " a instanceof Uint8Array].join()",
           "true,true,false");
    // map is a separate function object for each of these two types, while get, two rows further
    // down, is inherited from TypedArray.prototype and shared.
    PostHost::addRow("a function object per prototype", "Int8Array.prototype.map !== Uint8Array.prototype.map", "true");
    // f.length is the declared parameter count. It is 0 for these functions even where they take
    // arguments, so scripts cannot read the arity from it.
    PostHost::addRow("lengths are 0",
           "[TypedArray, Int8Array, ArrayBuffer, DataView, Int8Array.of, Int8Array.prototype.fill,"
           " DataView.prototype.getInt16, TypedArray.prototype.get].map(function (f) { return f.length; }).join()",
           "0,0,0,0,0,0,0,0");
    PostHost::addRow("shared methods", "Int8Array.prototype.hasOwnProperty('get') + ',' + typeof new Int8Array(1).get",
           "false,function");
    PostHost::addRow("chain", "Object.getPrototypeOf(Int8Array.prototype) === TypedArray.prototype"
                    " && TypedArray.prototype.constructor === TypedArray",
           "true");
    // for-in skips hidden properties: of and from are listed, BYTES_PER_ELEMENT and
    // __typedarray_name__ are not. On the prototype toString alone shows up, which is also the one
    // that can be replaced below.
    PostHost::addRow("for-in over a constructor",
           "var k = []; for (var n in Int8Array) if (Int8Array.hasOwnProperty(n)) k.push(n); k.join()", "of,from");
    PostHost::addRow("for-in over a prototype",
           "var p = Int8Array.prototype; var k = []; for (var n in p) if (p.hasOwnProperty(n)) k.push(n); k.join()",
           "toString");
    // Outside strict mode, assigning to a read-only property and deleting a permanent one fail
    // without an error, so the row compares the function before and after.
    PostHost::addRow("methods are fixed", "var f = Int8Array.prototype.fill; Int8Array.prototype.fill = 1;"
                                " delete Int8Array.prototype.fill; Int8Array.prototype.fill === f",
           "true");
    PostHost::addRow("toString can be replaced",
           "Int16Array.prototype.toString = function () { return 'mine'; }; String(new Int16Array(1))", "mine");
    // With the per-type toString gone, the lookup goes on to TypedArray.prototype, whose toString
    // joins the elements: -1,0 in place of the bracketed name.
    PostHost::addRow("deleting toString reaches the generic one",
           "delete Int16Array.prototype.toString; var a = new Int16Array(2); a[0] = -1; a.toString()", "-1,0");
    // The names are counted before the prototype is changed. The loop has no hasOwnProperty test,
    // so 16 also means that nothing inherited is listed.
    PostHost::addRow("DataView methods are ordinary",
           "var p = DataView.prototype; var k = []; for (var n in p) k.push(n); p.getInt16 = 5; delete p.setInt16;"
           "k.length + ',' + p.getInt16 + ',' + typeof p.setInt16",
           "16,5,undefined");
    PostHost::addRow("no 8-bit accessor", "typeof DataView.prototype.getInt8 + typeof DataView.prototype.setUint8",
           "undefinedundefined");
    PostHost::addRow("DataView prototype has no constructor", "DataView.prototype.hasOwnProperty('constructor')", "false");
    // The script tries to overwrite or delete the globals and then checks that each one named is
    // still a function.
    PostHost::addRow("globals are fixed",
           "Int8Array = 1; delete Uint8Array; ArrayBuffer = 2; DataView = 3; TypedArray = 4; Float64Array = 5;"
           "[typeof Int8Array, typeof Uint8Array, typeof ArrayBuffer, typeof DataView, typeof TypedArray,"
           " typeof Float64Array].join()",
           "function,function,function,function,function,function");
}

void tst_TypedArrayConstructors::installation()
{
    m_post.compareRow();
}

// Rows here make arrays from lengths and from buffers, and look at the numbers that describe the
// result.
void tst_TypedArrayConstructors::construction_data()
{
    PostHost::addColumns();
    // Gives length, byteOffset, byteLength, element size and the size of the whole buffer in that
    // order. Float64Array(3) reads 3,0,24,8,24, as three elements of eight bytes fill a buffer of
    // 24.
    const char* shape = "function shape(a) { return [a.length, a.byteOffset, a.byteLength, a.BYTES_PER_ELEMENT,"
                        " a.buffer.byteLength].join(); } ";
    // The constructors work without new as well, and both forms give an empty array that still has
    // a buffer, of 0 bytes.
    PostHost::addRow(shape, "no argument", "shape(Int8Array()) + ';' + shape(new Int8Array())", "0,0,0,1,0;0,0,0,1,0");
    PostHost::addRow(shape, "a length", "shape(new Float64Array(3)) + ';' + list(new Float64Array(3))", "3,0,24,8,24;0,0,0");
    // Text is converted to a number and taken as a length, not copied character by character. A
    // String object is copied instead, as the array-like rows show.
    PostHost::addRow(shape, "numeric text", "new Int16Array('4').length", "4");
    PostHost::addRow(shape, "fraction", "new Uint8Array(2.9).length", "2");
    PostHost::addRow(shape, "undefined null object", "[new Uint8Array(undefined).length, new Uint8Array(null).length,"
                                 " new Uint8Array({}).length].join()",
        "0,0,0");
    // Without a length the view takes what is left: 8 - 2 = 6 bytes, while the buffer keeps its 8.
    PostHost::addRow(shape, "view from an offset", "shape(new Uint8Array(new ArrayBuffer(8), 2))", "6,2,6,1,8");
    // The offset need not be a multiple of the element size. From byte 1 there are 7 bytes left,
    // enough for three Int16 elements, and the last byte stays outside the view.
    PostHost::addRow(shape, "unaligned view", "shape(new Int16Array(new ArrayBuffer(8), 1))", "3,1,6,2,8");
    PostHost::addRow(shape, "view of one element", "shape(new Int32Array(new ArrayBuffer(8), 0, 1))", "1,0,4,4,8");
    // A third argument that is present but undefined counts as 0 and does not mean the rest of the
    // buffer. An undefined offset, in the next row, counts as 0 too, and the missing length then
    // covers all 8 bytes.
    PostHost::addRow(shape, "empty views", "[new Uint8Array(new ArrayBuffer(8), 0, 0).length,"
                       " new Uint8Array(new ArrayBuffer(8), 0, undefined).length].join()",
        "0,0");
    PostHost::addRow(shape, "undefined offset", "new Uint8Array(new ArrayBuffer(8), undefined).length", "8");
    // An offset equal to the buffer's size is still in range and gives an empty view. One byte
    // more is refused.
    PostHost::addRow(shape, "view at the end", "new Uint8Array(new ArrayBuffer(8), 8).length", "0");
    // Three bytes hold one Int16, and the odd byte is dropped without an error.
    PostHost::addRow(shape, "rest of an odd buffer", "new Int16Array(new ArrayBuffer(3)).length", "1");
    PostHost::addRow(shape, "a view keeps its buffer", "var b = new ArrayBuffer(4); new Uint8Array(b).buffer === b", "true");
    // y starts one byte later than x, so x[2] and y[1] are the same byte.
    PostHost::addRow(shape, "views see each other",
        "var b = new ArrayBuffer(4); var x = new Int8Array(b); var y = new Int8Array(b, 1); x[2] = 7; y[1]", "7");
    PostHost::addRow(shape, "prototype and constructor", "var a = new Int8Array(1);"
                                     " Object.getPrototypeOf(a) === Int8Array.prototype && a.constructor === Int8Array",
        "true");
    // The expected text ends in a comma because k stays empty: no own property of the array is
    // listed by for-in.
    PostHost::addRow(shape, "own properties are fixed and hidden",
        "var a = new Int8Array(2); a.length = 9; delete a.length; a.buffer = 1; var k = [];"
        "for (var n in a) if (a.hasOwnProperty(n)) k.push(n); a.length + ',' + typeof a.buffer + ',' + k.join()",
        "2,object,");
    // The buffer an array makes for itself gets the prototype of ArrayBuffer, just like one made
    // by a script, and shows no __native__ property.
    PostHost::addRow(shape, "own buffer", "var b = new Uint8Array(4).buffer;"
                      " (Object.getPrototypeOf(b) === ArrayBuffer.prototype) + ',' + typeof b.__native__",
        "true,undefined");
    // A DataView and the __native__ of a typed array are turned down although both have to do with
    // buffers. The buffer property is accepted, as the last row shows: four bytes give two Int16
    // elements.
    PostHost::addRow(shape, "DataView is no buffer", "error(function () { new Uint16Array(new DataView(new ArrayBuffer(2))); })",
        "Error: Uint16Array: invalid Buffer");
    PostHost::addRow(shape, "nor a typed array's native", "error(function () { new Int8Array(new Int8Array(1).__native__); })",
        "Error: Int8Array: invalid Buffer");
    PostHost::addRow(shape, "a typed array's own buffer is a buffer", "new Int16Array(new Int8Array(4).buffer).length", "2");
}

void tst_TypedArrayConstructors::construction()
{
    m_post.compareRow();
}

// Rows here copy elements out of arrays and typed arrays, converting each to the type of the new
// array.
void tst_TypedArrayConstructors::copies_data()
{
    PostHost::addColumns();
    PostHost::addRow("Int8", "list(new Int8Array([300, -129, 1.9, -1.9, NaN]))", "44,127,1,-1,0");
    PostHost::addRow("Uint8", "list(new Uint8Array([-1, 256, 257]))", "255,0,1");
    PostHost::addRow("Int32 wraps, undefined is 0", "list(new Int32Array([2147483648, undefined]))", "-2147483648,0");
    // 2147483648 has only zeros in its low eight bits, and 4294967301 is 2^32 + 5, so 0 and 5
    // remain. Saturating at 32 bits would give -1 for both.
    PostHost::addRow("Int8 past the 32-bit range wraps", "list(new Int8Array([2147483648, 4294967301]))", "0,5");
    PostHost::addRow("Uint32", "list(new Uint32Array([-1, 4294967301, NaN]))", "4294967295,5,0");
    // A double cannot hold 2^64 + 1, so the literal is already 2^64 when it arrives and wraps to
    // 0. NaN becomes 0 as well.
    PostHost::addRow("BigUint64", "list(new BigUint64Array([-1, NaN, 18446744073709551617]))",
           "18446744073709551615,0,0");
    PostHost::addRow("BigInt64 NaN and Infinity", "list(new BigInt64Array([NaN, -Infinity]))", "0,0");
    // A hole is read as undefined, which turns into NaN for a float element and 0 for an integer
    // one.
    PostHost::addRow("a hole is undefined", "list(new Float64Array([1, , 3])) + ';' + list(new Int8Array([1, , 3]))",
           "1,NaN,3;1,0,3");
    PostHost::addRow("undefined is NaN", "list(new Float64Array([1, undefined, 3]))", "1,NaN,3");
    PostHost::addRow("Float32 from Float64", "new Float32Array(new Float64Array([0.1]))[0]", "0.10000000149011612");
    // Copying between typed arrays goes through a double even if both have the same 64-bit type:
    // 2^53 + 1 comes out as 2^53. Text written to an element keeps its exact value, as s[0] does
    // here.
    PostHost::addRow("64-bit copies pass through a double",
           "var s = new BigInt64Array(1); s[0] = '9007199254740993'; new BigInt64Array(s)[0].toString()",
           "9007199254740992");
    // An object with __native__, buffer and length is copied like a typed array. It has no indexed
    // properties, so 1 and 11 can only have come from calling its get with 0 and 1.
    PostHost::addRow("through the source's get",
           "list(new Int8Array({__native__: new ArrayBuffer(1), buffer: {}, length: 2,"
           " get: function (i) { return i * 10 + 1; }}))",
           "1,11");
    // If get is present but cannot be called, the elements are read by index instead.
    PostHost::addRow("by index when get is no function",
           "list(new Int8Array({__native__: new ArrayBuffer(1), buffer: {}, length: 2, 0: 5, 1: 6, get: 1}))", "5,6");
    // A copy shares no bytes with its source, unlike a view made from the source's buffer.
    PostHost::addRow("a copy has its own buffer",
           "var s = new Int8Array([1, 2]); var c = new Int8Array(s); c[0] = 9; s[0] + ',' + (c.buffer !== s.buffer)",
           "1,true");
}

void tst_TypedArrayConstructors::copies()
{
    m_post.compareRow();
}

// Rows here go past a limit by a little or by so much that 32-bit arithmetic would bring the value
// back into range. Bad lengths and offsets give a RangeError that names the type.
void tst_TypedArrayConstructors::refusals_data()
{
    PostHost::addColumns();
    PostHost::addRow("negative length", "error(function () { new Int8Array(-1); })", "RangeError: Int8Array: invalid length");
    // 268435456 elements of eight bytes are exactly 2^31 bytes.
    PostHost::addRow("bytes past 2^31", "error(function () { new Float64Array(268435456); })",
           "RangeError: Float64Array: invalid length");
    PostHost::addRow("array too long", "error(function () { var x = []; x.length = 4294967295; new Int16Array(x); })",
           "RangeError: Int16Array: invalid length");
    PostHost::addRow("offset past the buffer", "error(function () { new Uint8Array(new ArrayBuffer(8), 9); })",
           "RangeError: Uint8Array: byteOffset out of range");
    // The offset is checked even if no element is asked for, and its message comes first.
    PostHost::addRow("offset past the buffer with a length", "error(function () { new Uint8Array(new ArrayBuffer(8), 9, 0); })",
           "RangeError: Uint8Array: byteOffset out of range");
    // The offset is fine, but 4 + 2 * 4 = 12 bytes exceed the 8 available.
    PostHost::addRow("length past the buffer", "error(function () { new Int32Array(new ArrayBuffer(8), 4, 2); })",
           "RangeError: Int32Array: length out of range");
    // 1073741823 * 4 + 4 is exactly 2^32, which is 0 in 32 bits and would look as if it fitted.
    // The end of the view has to be worked out in a wider type.
    PostHost::addRow("length that wraps past 2^32", "error(function () { new Int32Array(new ArrayBuffer(8), 4, 1073741823); })",
           "RangeError: Int32Array: length out of range");
    PostHost::addRow("negative offset", "error(function () { new Int8Array(new ArrayBuffer(8), -1); })",
           "RangeError: Int8Array: byteOffset out of range");
    PostHost::addRow("length 2^32 + 1 does not wrap to 1", "error(function () { new Int8Array(4294967297); })",
           "RangeError: Int8Array: invalid length");
    // 7 * 2^50 has zeros in its low 32 bits, so cutting it to 32 bits would quietly give an empty
    // array.
    PostHost::addRow("7 PiB", "error(function () { new Uint8Array(7 * Math.pow(2, 50)); })",
           "RangeError: Uint8Array: invalid length");
    PostHost::addRow("Infinity", "error(function () { new Int16Array(Infinity); })",
           "RangeError: Int16Array: invalid length");
    PostHost::addRow("offset 2^32 does not wrap to 0",
           "error(function () { new Int8Array(new ArrayBuffer(8), 4294967296); })",
           "RangeError: Int8Array: byteOffset out of range");
    PostHost::addRow("negative view length", "error(function () { new Int8Array(new ArrayBuffer(8), 0, -1); })",
           "RangeError: Int8Array: length out of range");
    PostHost::addRow("view length 2^32 + 1 does not wrap to 1",
           "error(function () { new Int8Array(new ArrayBuffer(8), 0, 4294967297); })",
           "RangeError: Int8Array: length out of range");
    PostHost::addRow("no buffer stays a plain Error",
           "error(function () { new Int8Array(new DataView(new ArrayBuffer(2))); })", "Error: Int8Array: invalid Buffer");
    // The fraction is dropped before the sign is checked, so -0.5 counts as 0 and is accepted. In
    // the next row 1.9 and 2.9 become offset 1 and length 2.
    PostHost::addRow("a fraction above -1 is 0", "new Int8Array(-0.5).length", "0");
    PostHost::addRow("fractions of a view drop", "var a = new Int8Array(new ArrayBuffer(8), 1.9, 2.9);"
           " a.byteOffset + ',' + a.length", "1,2");
}

void tst_TypedArrayConstructors::refusals()
{
    m_post.compareRow();
}

// Objects with a numeric length are copied element by element, as arrays
// are, instead of being taken as a length.
void tst_TypedArrayConstructors::arrayLikes_data()
{
    PostHost::addColumns();
    PostHost::addRow("elements copied", "list(new Uint8Array({length: 2, 0: 1, 1: 2}))", "1,2");
    PostHost::addRow("a missing index is undefined", "list(new Int8Array({length: 3, 0: 5}))", "5,0,0");
    PostHost::addRow("a missing float is NaN", "list(new Float64Array({length: 2, 0: '1.5'}))", "1.5,NaN");
    PostHost::addRow("a fractional length drops", "list(new Int16Array({length: 2.7, 0: 1, 1: 2}))", "1,2");
    // A negative length property means no elements. The same number passed as the length itself is
    // a RangeError.
    PostHost::addRow("a negative length is empty", "new Int16Array({length: -1}).length", "0");
    // Without a length property the object goes the way of a plain length: it converts to NaN,
    // which counts as 0, and its element is ignored.
    PostHost::addRow("no length is still a length", "new Int8Array({0: 1}).length", "0");
    // The wrapped text has length 2 and the characters '1' and '2' at its indexes, which are
    // converted one by one.
    PostHost::addRow("a String object", "list(new Uint8Array(new String('12')))", "1,2");
    PostHost::addRow("too long", "error(function () { new Int8Array({length: 4294967297}); })",
           "RangeError: Int8Array: invalid length");
    // n counts the conversions. It stops at 1 because the error at index 1 ends the copy before
    // index 2 is converted, and the script's own error comes through unchanged.
    PostHost::addRow("an element that throws stops the copy",
           "var n = 0; var x = {length: 3, 0: 1, 1: {valueOf: function () { ++n; throw new Error('v'); }},"
           " 2: {valueOf: function () { ++n; return 1; }}}; error(function () { new Int8Array(x); }) + ',' + n",
           "Error: v,1");
    PostHost::addRow("a throwing element of an array", "error(function () { new Float32Array([1, {valueOf:"
           " function () { throw new RangeError('w'); }}]); })", "RangeError: w");
}

// The class with Q_OBJECT lives in this source file, so the moc output has to be included after
// it.
VORN_POST_TEST_MAIN(tst_TypedArrayConstructors)
#include "tst_typedarrayconstructors.moc"
