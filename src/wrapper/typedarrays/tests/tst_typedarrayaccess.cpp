/*
 * Checks through scripts how typed arrays hand out, take in, share and copy their elements. The
 * rows join return values and array contents into one text, so a call that answers correctly but
 * writes wrongly still fails. Several groups settle the same question for different methods: a
 * number that is too large, negative or fractional has to be refused, clamped or cut, and the rows
 * state which. Each row runs between init() and cleanup() on the shared m_post, and compareRow()
 * does the comparison.
 */
#include <QtTest>

#include "posthost.h"

// get, set, subarray and slice of the shared typed array prototype.
class tst_TypedArrayAccess : public QObject
{
    Q_OBJECT
private slots:
    // Qt runs this before each row, not once per group, and a failed QVERIFY keeps the row from
    // running.
    void init()
    {
        setLogThreshold(0);
        QVERIFY(m_post.startScriptPost(QStringLiteral("typed"), PostHost::kScriptHelpers));
    }
    // Pairs with the start in init(), also after a row that failed.
    void cleanup() { m_post.stop(); }
    void get_data();
    void get() { m_post.compareRow(); }
    void set_data();
    void set() { m_post.compareRow(); }
    void setFromTypedArray_data();
    void setFromTypedArray() { m_post.compareRow(); }
    void setBounds_data();
    void setBounds() { m_post.compareRow(); }
    void subarrayAndSlice_data();
    void subarrayAndSlice() { m_post.compareRow(); }
    void relativeBounds_data();
    void relativeBounds() { m_post.compareRow(); }

private:
    PostHost m_post;
};

void tst_TypedArrayAccess::get_data()
{
    PostHost::addColumns();
    // The elements differ from their indices, so a getter that answered with the index would be
    // noticed.
    const char* setUp = "var a = new Int8Array([10, 11, 12, 13]); ";
    // A missing index counts as 0.
    PostHost::addRow(setUp, "no argument", "a.get()", "10");
    PostHost::addRow(setUp, "index", "a.get(3)", "13");
    PostHost::addRow(setUp, "text index", "a.get('2')", "12");
    PostHost::addRow(setUp, "past the end", "String(a.get(4))", "undefined");
    // This and the row for 2^32 fit an index taken modulo 2^32: -1 becomes 4294967295, which lies
    // past the end, and 4294967296 becomes 0.
    PostHost::addRow(setUp, "-1 is no index from the end", "String(a.get(-1))", "undefined");
    PostHost::addRow(setUp, "4294967295", "String(a.get(4294967295))", "undefined");
    // Text that is no number reads the first element; it does not lead to undefined as an index
    // past the end does.
    PostHost::addRow(setUp, "other text is 0", "a.get('abc')", "10");
    PostHost::addRow(setUp, "2^32 wraps to 0", "a.get(4294967296)", "10");
    // Two arrays over one buffer read the same byte 0xFF, unsigned as 255 and signed as -1.
    PostHost::addRow(setUp, "signedness", "var b = new ArrayBuffer(1); new Uint8Array(b)[0] = 255;"
                      " new Uint8Array(b).get(0) + ',' + new Int8Array(b).get(0)",
        "255,-1");
    // 64-bit elements come out as objects, made anew on each call, so a script must not compare
    // two of them with ===.
    PostHost::addRow(setUp, "a new BigInt each time", "var c = new BigInt64Array(1); var x = c.get(0);"
                                  " BigInt.isBigInt(x) + ',' + (x !== c.get(0))",
        "true,true");
    // An object that is no typed array gets undefined and no exception, unlike the accessors of
    // DataView, which throw.
    PostHost::addRow(setUp, "no typed array", "String(Int8Array.prototype.get.call({}, 0))", "undefined");
}

// With an index and a value, set() answers true when it wrote and false when it refused; the
// 64-bit types answer undefined for a refusal.
void tst_TypedArrayAccess::set_data()
{
    PostHost::addColumns();
    // 300 is 256 + 44, so both byte types store 44. -1 becomes the largest value of an unsigned
    // type, 255 or 4294967295. The calls still answer true, since narrowing is no refusal.
    PostHost::addRow("narrows like an index write",
                       "var i = new Int8Array(1); var u = new Uint8Array(1); var w = new Uint32Array(1);"
                       "[i.set(0, 300), i[0], u.set(0, 300), u[0], u.set(0, -1), u[0], w.set(0, -1), w[0]].join()",
                       "true,44,true,44,true,255,true,4294967295");
    // Fractions are cut toward zero, so -3.9 gives -3 and not -4.
    PostHost::addRow("truncates", "var i = new Int16Array(2); i.set(0, 3.9); i.set(1, -3.9); list(i)", "3,-3");
    // 1e10 minus twice 2^32 is 1410065408. That is below 2^31, so the signed and the unsigned
    // array show the same number.
    PostHost::addRow("NaN and 1e10", "var a = new Int8Array(1); var b = new Int32Array(1); var c = new Uint32Array(2);"
                                       "a.set(0, NaN); b.set(0, 1e10); c.set(0, NaN); c.set(1, 1e10);"
                                       "[a[0], b[0], c[0], c[1]].join()",
                       "0,1410065408,0,1410065408");
    PostHost::addRow("text with blanks", "var a = new Int8Array(1); a.set(0, ' 7 ') + ',' + a[0]", "true,7");
    // In turn: text with a trailing letter, empty text, a boolean, null, an index equal to the
    // length, a missing value and no argument at all. The 1 at the end shows that none of them
    // touched the element.
    PostHost::addRow("refusals", "var a = new Int8Array(5); a[0] = 1;"
                                   "[a.set(0, '7x'), a.set(0, ''), a.set(0, true), a.set(0, null), a.set(5, 1),"
                                   " a.set(0), a.set(), a[0]].join()",
                       "false,false,false,false,false,false,false,1");
    // Writing with brackets converts true to 1, whereas set() refuses it as shown above. The two
    // ways must not be merged without deciding this case.
    PostHost::addRow("an index write of true differs", "var a = new Int8Array(1); a[0] = true; a[0]", "1");
    PostHost::addRow("array", "var a = new Int8Array(4); [a.set([1, 2, 3]), list(a)].join(';')", "true;1,2,3,0");
    PostHost::addRow("array from a start", "var a = new Int8Array(4); a.set([1, 2, 3], 1); list(a)", "0,1,2,3");
    PostHost::addRow("empty array", "new Int8Array(4).set([])", "true");
    // A number and an array may come in either order; the number is the start in both.
    PostHost::addRow("start first", "var a = new Int8Array(4); a.set(2, [9]); list(a)", "0,0,9,0");
    PostHost::addRow("start second", "var a = new Int8Array(4); a.set([9], 2); list(a)", "0,0,9,0");
    // The text '2' does not count as a start, so the start comes from [9], which as a number is 9
    // and lies past an array of 4. Had '2' been used, the list would be 0,0,9,0.
    PostHost::addRow("start from the array when the first is no number",
                       "var a = new Int8Array(4); error(function () { a.set('2', [9]); }) + ';' + list(a)",
                       "RangeError: Int8Array: source does not fit at the offset;0,0,0,0");
    // Elements are written one by one, so the 1 before the bad element stays while the 5 behind it
    // is untouched. This differs from a source that does not fit, which is refused before anything
    // is written.
    PostHost::addRow("stops at an element that is no number",
                       "var a = new Int8Array(3); a[2] = 5; error(function () { a.set([1, 'x', 3]); }) + ';' + list(a)",
                       "Error: idx[1]: expect number;1,0,5");
    PostHost::addRow("a hole is no number", "error(function () { new Int8Array(3).set([1, , 3]); })",
                       "Error: idx[1]: expect number");
    PostHost::addRow("numeric text converts", "var a = new Int8Array(3); a.set([1, '2', 3]); list(a)", "1,2,3");
    // The first call writes 1,2 from index 0; the second puts 3,4 from index 1 and so replaces the
    // 2.
    PostHost::addRow("64-bit array from 0 without a start",
                       "var a = new BigInt64Array(3); a.set([1, 2]) + ';' + list(a) + ';' + a.set([3, 4], 1)"
                       " + ';' + list(a)",
                       "true;1,2,0;true;1,3,4");
    // A text that is no number and a missing value both give undefined here, where the smaller
    // types give false.
    PostHost::addRow("64-bit refusals", "var a = new BigInt64Array(1); [String(a.set(0, 'abc')), String(a.set(0))]"
                                          ".join()",
                       "undefined,undefined");
    // -1 has all 64 bits set, which unsigned is 2^64 - 1.
    PostHost::addRow("BigUint64 takes signed bits", "var a = new BigUint64Array(1); a.set(0, '-1'); a[0].toString()",
                       "18446744073709551615");
    PostHost::addRow("BigInt64 takes unsigned bits",
                       "var a = new BigInt64Array(1); a.set(0, '18446744073709551615'); a[0] = '18446744073709551615';"
                       " a[0].toString()",
                       "-1");
    PostHost::addRow("64-bit array element that is no number",
                       "error(function () { new BigInt64Array(2).set([1, {}], 0); })", "Error: idx[1]: expect number");
    PostHost::addRow("no typed array", "String(Int8Array.prototype.set.call({}, 0, 1))", "undefined");
}

// A typed array given to set() is a source whose elements are copied in
// at the offset, converted to the target's type, even over its own buffer.
void tst_TypedArrayAccess::setFromTypedArray_data()
{
    PostHost::addColumns();
    PostHost::addRow("at an offset", "var a = new Int8Array(4); a.set(new Int8Array([9, 9]), 2) + ';' + list(a)",
                       "true;0,0,9,9");
    PostHost::addRow("without an offset", "var a = new Int8Array(3); a.set(new Int8Array([7])); list(a)", "7,0,0");
    PostHost::addRow("offset first", "var a = new Int8Array(3); a.set(1, new Int8Array([7])); list(a)", "0,7,0");
    // 1.9 is cut to 1, -300 + 256 is -44, and NaN becomes 0, as if each value had been written by
    // index. The offset 1 leaves the first element alone.
    PostHost::addRow("converted", "var a = new Int8Array(4); a.set(new Float64Array([1.9, -300, NaN]), 1); list(a)",
                       "0,1,-44,0");
    // 16777217 is 2^24 + 1, one more than a 32-bit float can hold exactly, so it is rounded to
    // 16777216.
    PostHost::addRow("into floats", "var a = new Float32Array(2); a.set(new Int32Array([16777217, -1])); list(a)",
                       "16777216,-1");
    // The source 1,2,3 lies one element before its target. A plain forward copy would read
    // elements it had just overwritten and give 1,1,1,1.
    PostHost::addRow("overlapping, same type",
                       "var a = new Uint8Array([1, 2, 3, 4]); a.set(a.subarray(0, 3), 1); list(a)", "1,1,2,3");
    // With the low byte first, the source bytes are 1,0,2,0, and they lie inside the target.
    // Converting in place would clear byte 2 with the second element before it is read, and the
    // third would become 0 instead of 2.
    PostHost::addRow("overlapping, other type",
                       "var a = new Uint16Array([1, 2, 3, 4]); a.set(new Uint8Array(a.buffer, 0, 4)); list(a)",
                       "1,0,2,0");
    // Between the two 64-bit types the bits are taken over as they are, so -1 turns into 2^64 - 1.
    PostHost::addRow("64-bit bits", "var a = new BigUint64Array(2); a.set(BigInt64Array.of(-1)); list(a)",
                       "18446744073709551615,0");
    // From a smaller type the value counts, so the sign is carried into the upper bits and -5
    // stays -5.
    PostHost::addRow("64-bit from numbers", "var a = new BigInt64Array(2); a.set(Int16Array.of(-5, 7)); list(a)",
                       "-5,7");
    PostHost::addRow("a shared buffer sees it", "var b = new ArrayBuffer(2); var a = new Int8Array(b);"
                       " a.set(Int8Array.of(3, 4)); list(new Int8Array(b))", "3,4");
    PostHost::addRow("too long", "var a = new Int8Array(2); error(function () { a.set(new Int8Array(3)); })"
                       " + ';' + list(a)", "RangeError: Int8Array: source does not fit at the offset;0,0");
}

// An offset or a source length that does not fit is a RangeError, and
// nothing is written.
void tst_TypedArrayAccess::setBounds_data()
{
    PostHost::addColumns();
    // fit() joins the error with the contents of a, so a row checks the refusal and the untouched
    // array together.
    const char* setUp = "var a = new Int8Array(4); function fit(f) { return error(f) + ';' + list(a); } ";
    const char* refused = "RangeError: Int8Array: source does not fit at the offset;0,0,0,0";
    PostHost::addRow(setUp, "offset past the end", "fit(function () { a.set([1, 2, 3], 9); })", refused);
    // The offset 2 is inside, but 2 + 3 = 5 is past the length 4.
    PostHost::addRow(setUp, "source past the end", "fit(function () { a.set([1, 2, 3], 2); })", refused);
    // In 32 bits 4294967295 + 2 would be 1 and look as if it fitted, so the sum must not be formed
    // in that width.
    PostHost::addRow(setUp, "offset that would wrap", "fit(function () { a.set([1, 2], 4294967295); })", refused);
    PostHost::addRow(setUp, "negative offset", "fit(function () { a.set([1], -1); })", refused);
    PostHost::addRow(setUp, "Infinity", "fit(function () { a.set([1], Infinity); })", refused);
    PostHost::addRow(setUp, "offset first, past the end", "fit(function () { a.set(4, [1]); })", refused);
    PostHost::addRow(setUp, "source longer than the array", "fit(function () { a.set([1, 2, 3, 4, 5]); })", refused);
    // The message names the type of the target, so the text shared by the other rows does not fit
    // here.
    PostHost::addRow(setUp, "64-bit", "var b = new BigInt64Array(1); error(function () { b.set([1, 2]); })",
                       "RangeError: BigInt64Array: source does not fit at the offset");
    // An offset equal to the length is fine as long as there is nothing to write: 4 + 0 = 4.
    PostHost::addRow(setUp, "nothing at the end fits", "a.set([], 4) + ';' + list(a)", "true;0,0,0,0");
    PostHost::addRow(setUp, "exactly to the end", "a.set([1, 2], 2) + ';' + list(a)", "true;0,0,1,2");
    PostHost::addRow(setUp, "a fractional offset drops", "a.set([1, 2], 1.9); list(a)", "0,1,2,0");
}

void tst_TypedArrayAccess::subarrayAndSlice_data()
{
    PostHost::addColumns();
    // Begin and end count elements while byteOffset counts bytes: index 1 of a 16-bit array is
    // byte 2. Writing s[0] changes a[1], and both give the same buffer object.
    PostHost::addRow("subarray shares the buffer",
                       "var a = new Int16Array(4); var s = a.subarray(1, 3); s[0] = 5;"
                       "[s.length, s.byteOffset, a[1], s.buffer === a.buffer].join()",
                       "2,2,5,true");
    // The array itself starts at byte 2, and one element further is 2 + 2 = 4 from the start of
    // the buffer.
    PostHost::addRow("subarray of a view adds offsets",
                       "var a = new Int16Array(new ArrayBuffer(12), 2); a.subarray(1).byteOffset", "4");
    PostHost::addRow("subarray of everything", "var a = new Int8Array(3); var s = a.subarray(); s.length", "3");
    PostHost::addRow("subarray with end before begin", "new Int8Array(4).subarray(3, 1).length", "0");
    PostHost::addRow("subarray keeps the type", "new Uint32Array(4).subarray(1) instanceof Uint32Array", "true");
    // Index 2^30 times 4 bytes is 2^32, which is 0 in 32 bits and would point back to the start.
    // Clamping the index to 4 first gives byte 16.
    PostHost::addRow("subarray far past the end is empty",
                       "var s = new Int32Array(4).subarray(1073741824, 1073741826); s.length + ',' + s.byteOffset",
                       "0,16");
    // The copy has a buffer of its own, so the 9 does not reach a.
    PostHost::addRow("slice copies", "var a = new Int8Array([1, 2, 3, 4]); var s = a.slice(1, 3); s[0] = 9;"
                                       "list(s) + ';' + list(a) + ';' + (s.buffer !== a.buffer)",
                       "9,3;1,2,3,4;true");
    PostHost::addRow("slice with end before begin", "new Int8Array(4).slice(3, 1).length", "0");
    // 0x7fc00001 = 2143289345 is a NaN with one extra bit set. It must survive the copy, so the
    // bytes are to be copied as they are and not passed through a number, which may drop that bit.
    PostHost::addRow("slice keeps NaN bits",
                       "var a = new Uint32Array(new Float32Array([NaN]).buffer); a[0] = 0x7fc00001;"
                       " var f = new Float32Array(a.buffer).slice(0); new Uint32Array(f.buffer)[0]",
                       "2143289345");
    PostHost::addRow("slice far past the end", "new Int16Array(4).slice(0, 4294967295).length", "4");
    PostHost::addRow("no typed array", "String(Int8Array.prototype.slice.call({}))", "undefined");
}

// Bounds of slice, subarray and copyWithin: negative ones count back from
// the end and all are clamped to the length, so none wraps past 2^32.
void tst_TypedArrayAccess::relativeBounds_data()
{
    PostHost::addColumns();
    const char* setUp = "var a = new Int8Array([1, 2, 3, 4]); ";
    PostHost::addRow(setUp, "slice past the end", "list(a.slice(2, 10))", "3,4");
    PostHost::addRow(setUp, "slice from the end", "list(a.slice(-2))", "3,4");
    // -10 + 4 is -6 and is clamped to 0, and -1 means 3, so the elements 0 to 2 are taken.
    PostHost::addRow(setUp, "slice to the end", "list(a.slice(-10, -1))", "1,2,3");
    PostHost::addRow(setUp, "slice to undefined", "list(a.slice(1, undefined))", "2,3,4");
    // NaN counts as 0 and Infinity as the length. An undefined end, as in the row above, also
    // means the length and not 0.
    PostHost::addRow(setUp, "slice NaN to Infinity", "list(a.slice(NaN, Infinity))", "1,2,3,4");
    // 2^32 + 1 is clamped to 4 and leaves nothing; wrapped to 1 it would give three elements.
    PostHost::addRow(setUp, "slice of 2^32 + 1 does not wrap", "a.slice(4294967297).length", "0");
    // -1 means 3 and -2 means 2, so the end lies before the begin and the result is empty, not
    // negative in length.
    PostHost::addRow(setUp, "slice empty when end is before begin", "a.slice(-1, -2).length", "0");
    PostHost::addRow(setUp, "subarray from the end",
                       "var s = a.subarray(-1); list(s) + ';' + s.byteOffset + ';' + (s.buffer === a.buffer)", "4;3;true");
    PostHost::addRow(setUp, "subarray past the end", "list(a.subarray(2, 8))", "3,4");
    PostHost::addRow(setUp, "subarray to the end", "list(a.subarray(1, -1))", "2,3");
    // v is 2,3,4, so -2 counts from the end of v and not of the buffer: index 1 of v, at byte 1 +
    // 1 = 2.
    PostHost::addRow(setUp, "subarray of a view", "var v = a.subarray(1); list(v.subarray(-2, 10)) + ';' +"
                       " v.subarray(-2).byteOffset", "3,4;2");
    PostHost::addRow(setUp, "subarray of -2^32 does not wrap", "list(a.subarray(-4294967296))", "1,2,3,4");
    // The elements 4,5 go to the front, and what is not overwritten stays.
    PostHost::addRow(setUp, "copyWithin to Infinity", "list(Int8Array.of(1, 2, 3, 4, 5).copyWithin(0, 3, Infinity))",
                       "4,5,3,4,5");
    // The target is clamped to 5, where no room is left, so nothing moves. A target wrapped to 1
    // would give 1,4,5,4,5.
    PostHost::addRow(setUp, "copyWithin to 2^32 + 1 does not wrap",
                       "list(Int8Array.of(1, 2, 3, 4, 5).copyWithin(4294967297, 3))", "1,2,3,4,5");
    PostHost::addRow(setUp, "copyWithin from the end", "list(Int8Array.of(1, 2, 3, 4, 5).copyWithin(0, -2))",
                       "4,5,3,4,5");
    // The end -3 means 2, so 1,2 are copied one place to the right over themselves; a careless
    // forward copy would give 1,1,1,4,5.
    PostHost::addRow(setUp, "copyWithin up to the end", "list(Int8Array.of(1, 2, 3, 4, 5).copyWithin(1, 0, -3))",
                       "1,1,2,4,5");
    // The start is clamped to 0, and from target 1 just two elements have room.
    PostHost::addRow(setUp, "copyWithin from -Infinity", "list(Int8Array.of(1, 2, 3).copyWithin(1, -Infinity))",
                       "1,1,2");
}

VORN_POST_TEST_MAIN(tst_TypedArrayAccess)
#include "tst_typedarrayaccess.moc"
