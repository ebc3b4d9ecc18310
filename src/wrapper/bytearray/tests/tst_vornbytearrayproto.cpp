/*
 * Runs short scripts in a script post and compares the text they yield with an expected text. Qt
 * Test pairs a slot with the `_data` slot of the same name: the latter fills a table, and the
 * former runs once for each row. The rows hold a script, a row name and the expected text, some
 * with a script prefix in front. Several rows call a method again on the same array, so the order
 * of calls inside a script is part of what they check. Two tests stand apart from the tables,
 * since they need the log or two scripts in one post.
 */
#include <QtTest>

#include "bytescript.h"
#include "posthost.h"

// The ByteArray methods that edit, cut, search and convert to text, and the
// frame they share: the lost `this`, the data arguments, the size bound.
class tst_VornByteArrayProto : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each table row as well as before each plain test, so a row begins
    // with a post started for it and must not count on variables of an earlier row.
    void init()
    {
        setLogThreshold(0);
        QVERIFY(m_post.startScriptPost(QStringLiteral("typed"), PostHost::kScriptHelpers));
    }
    void cleanup() { m_post.stop(); }
    void frame_data();
    void frame() { m_post.compareRow(); }
    void editing_data();
    void editing() { m_post.compareRow(); }
    void search_data();
    void search() { m_post.compareRow(); }
    void text_data();
    void text() { m_post.compareRow(); }
    void lostThisIsLogged();
    void resultPastTheLargestArrayThrows();

private:
    PostHost m_post;
};

namespace {

// Adjacent string literals join at compile time, so this works only while VORN_BYTE_HELPERS is a
// literal. Rows that call `s` or `hex` need that prefix; `error` is at hand without it.
const char kAbcdef[] = VORN_BYTE_HELPERS "var b = new ByteArray('abcdef'); ";

} // namespace

void tst_VornByteArrayProto::frame_data()
{
    PostHost::addColumns();
    // `typeof` gives 'object' for null too, so the row settles that no ByteArray comes back, not
    // which object does.
    PostHost::addRow(VORN_BYTE_HELPERS, "left on a plain object", "var r = ByteArray.prototype.left.call({}, 1); "
                       "(r instanceof ByteArray) + ',' + typeof r", "false,object");
    // An editing method hands back the receiver itself, even one without bytes, so a chained call
    // goes on with the same object.
    PostHost::addRow("in place on a wrong this returns it", "var o = {t: 1}; ByteArray.prototype.chop.call(o, 1) === o",
                       "true");
    // This takes another path than `chop`: the native append finds no ByteArray class on the
    // receiver and passes the call to the slot of the same name.
    PostHost::addRow("append on a wrong this returns it",
                       "var o = {t: 1}; ByteArray.prototype.append.call(o, 'x') === o", "true");
    // With one byte array as argument, append takes its short path, here with source and target
    // the same buffer: 'ab' becomes 'abab'. Three arguments go through the general path, where the
    // array [101] adds 'e'.
    PostHost::addRow(VORN_BYTE_HELPERS, "append of itself and of several",
                       "var b = new ByteArray('ab'); s(b.append(b)) + ',' + s(b.append('c', new ByteArray('d'), [101]))",
                       "abab,ababcde");
    PostHost::addRow("isByteArray", "var b = new ByteArray(1); b.isByteArray + ',' + b.object.isByteArray + ',' + "
                       "ByteArray.prototype.isByteArray", "true,true,false");
    PostHost::addRow("valueOf is the data", "var v = new ByteArray('ab').valueOf(); new ByteArray(v).length", "2");
    // On an instance the class answers `object` itself with a value, before the prototype is
    // asked. On the prototype, which has no bytes, the name still leads to the method.
    PostHost::addRow("object is this where the class has no object",
                       "var p = ByteArray.prototype; (p.object() === p) + ',' + typeof new ByteArray(1).object", "true,object");
    PostHost::addRow("true has no bytes", "error(function () { new ByteArray('a').contains(true); })",
                       "TypeError: тип данных 'bool' (1) не поддерживается");
    // Script numbers arrive as double, so 65 is refused rather than read as one byte. The rows for
    // `splice` and `split` show methods that do take a number.
    PostHost::addRow("a number alone has no bytes",
                       "error(function () { new ByteArray('a').indexOf(65); })",
                       "TypeError: тип данных 'double' (6) не поддерживается");
    // `remove(1)` takes one byte and edits in place, so `toInt16` sees the five bytes 'acdef': two
    // whole pairs, with the odd last byte left out.
    PostHost::addRow(VORN_BYTE_HELPERS, "defaults", "var b = new ByteArray('abcdef'); s(b.mid(2)) + ',' + "
                       "s(b.remove(1)) + ',' + b.toInt16().length", "cdef,acdef,2");
    // One more than the bound is the smallest size that must fail; the last row of this table
    // shows that the bound itself passes.
    PostHost::addRow("resize past the bound", "error(function () { new ByteArray(1).resize(4194305); })",
                       "RangeError: размер 4194305 больше допустимого 4194304");
    PostHost::addRow("fill past the bound", "error(function () { new ByteArray(1).fill(1, 5000000); })",
                       "RangeError: размер 5000000 больше допустимого 4194304");
    PostHost::addRow("random past the bound", "error(function () { new ByteArray(1).random(5000000); })",
                       "RangeError: размер 5000000 больше допустимого 4194304");
    // Inserting at 4194304 would pad up to that position and then add one byte, 4194305 in all.
    // The length of 2 afterwards shows that the size is checked before the array changes.
    PostHost::addRow("insert padding past the bound",
                       "var b = new ByteArray('ab'); error(function () { b.insert(4194304, 'x'); }) + ',' + b.length",
                       "RangeError: размер 4194305 больше допустимого 4194304,2");
    // An int takes four bytes, so the size needed is 4194303 + 4 = 4194307, though the position
    // alone lies below the bound.
    PostHost::addRow("numeric insert past the bound",
                       "error(function () { new ByteArray(1).insertInt(4194303, 1); })",
                       "RangeError: размер 4194307 больше допустимого 4194304");
    PostHost::addRow("replace far past the end", "error(function () { new ByteArray(1).replace(4194304, 0, 'x'); })",
                       "RangeError: размер 4194305 больше допустимого 4194304");
    PostHost::addRow("at the bound", "new ByteArray(1).resize(4194304).length", "4194304");
}

void tst_VornByteArrayProto::editing_data()
{
    PostHost::addColumns();
    // The three calls work on the same array: two bytes go, then none, then a count above the four
    // left empties it.
    PostHost::addRow(kAbcdef, "chop", "s(b.chop(2)) + ',' + s(b.chop(0)) + ',' + b.chop(9).length", "abcd,abcd,0");
    // A length above the size changes nothing, and a negative one counts as 0.
    PostHost::addRow(kAbcdef, "truncate", "s(b.truncate(9)) + ',' + s(b.truncate(3)) + ',' + b.truncate(-1).length",
                       "abcdef,abc,0");
    // Bytes added by `resize` are zero, also after `clear`, and a negative size empties the array.
    PostHost::addRow(kAbcdef, "clear and resize", "b.clear().length + ',' + hex(b.resize(2)) + ',' + b.resize(-4).length",
                       "0,0000,0");
    // Without a size the fill keeps the three bytes of the array. A value above 255 keeps its low
    // byte, 0x141 giving 0x41, and the second argument sets the new size.
    PostHost::addRow(VORN_BYTE_HELPERS, "fill", "var b = new ByteArray(3); s(b.fill(65)) + ',' + hex(b.fill(0x141, 2))",
                       "AAA,4141");
    // Growing from 3 to 8 leaves the first three bytes alone. A size below the length does not
    // shorten the array: 3 stays 3.
    PostHost::addRow(VORN_BYTE_HELPERS, "random keeps the first bytes",
                       "var b = new ByteArray('abc'); b.random(8); b.length + ',' + s(b.left(3)) + ',' + "
                       "new ByteArray('abc').random(1).length + ',' + new ByteArray().random(2).length",
                       "8,abc,3,2");
    // The arrays start as 64 zero bytes, so a count of 64 zeros would mean nothing was written.
    // Random bytes come out all zero with a chance far too small to matter, hence `same` stays 0.
    PostHost::addRow("random replaces the rest",
                       "var same = 0; for (var i = 0; i < 8; ++i) { var b = new ByteArray(64); b.random(0); "
                       "if (b.count([0]) == 64) ++same; } same + ',' + new ByteArray(4).random(-5).length", "0,4");
    PostHost::addRow(VORN_BYTE_HELPERS, "invert and revers",
                       "hex(new ByteArray([0, 15, 255]).invert()) + ',' + hex(new ByteArray([1, 2, 3]).revers()) + ',' + "
                       "new ByteArray().revers().length", "FFF000,030201,0");
    // A negative position in `mid` uses up part of the length: of the 5 bytes from -2 two lie
    // before the start, which leaves 'abc'. A length of -1 means up to the end.
    PostHost::addRow(kAbcdef, "left right mid", "b.left(-1).length + ',' + b.right(-1).length + ',' + s(b.left(100)) + "
                       "',' + s(b.right(2)) + ',' + s(b.mid(-2, 5)) + ',' + s(b.mid(-2, -1)) + ',' + b.mid(9).length",
                       "0,0,abcdef,ef,abc,abcdef,0");
    // Negative ends count from the size: `slice(2, -1)` stops before 6 - 1 = 5 and gives 'cde'.
    // `slice(4, 2)` gives 'ef', where the slice of a script Array would be empty, and a start
    // before the array is taken as 0.
    PostHost::addRow(kAbcdef, "slice", "[s(b.slice(1, 3)), s(b.slice(-2)), s(b.slice(2, -1)), s(b.slice(4, 2)), "
                       "s(b.slice(-10, 2))].join()", "bc,ef,cde,ef,ab");
    // The result is what was cut; the array itself is edited in place.
    PostHost::addRow(kAbcdef, "splice with text", "s(b.splice(1, 2, 'XY')) + ',' + s(b)", "bc,aXYdef");
    // The start is 6 - 2 = 4, and without a count the cut runs to the end.
    PostHost::addRow(kAbcdef, "splice to the end", "s(b.splice(-2)) + ',' + s(b)", "ef,abcd");
    // `splice` takes a bare number as one byte, 0x41 being 'A'. With a count of 0 nothing is cut
    // and the result is empty.
    PostHost::addRow(kAbcdef, "splice a number", "b.splice(2, 0, 0x41).length + ',' + s(b)", "0,abAcdef");
    // The cut comes before the new value is read, so the error leaves the array without its first
    // byte. Scripts that catch the error have to expect this.
    PostHost::addRow(kAbcdef, "splice a refused value keeps the cut",
                       "error(function () { b.splice(0, 1, true); }) + ',' + s(b)",
                       "TypeError: тип данных 'bool' (1) не поддерживается,bcdef");
    // Both methods hand out the byte as a number and shorten the array. On an empty array they
    // give undefined and do not throw.
    PostHost::addRow(VORN_BYTE_HELPERS, "pop and shift",
                       "var b = new ByteArray([1, 2]); b.pop() + ',' + hex(b) + ',' + b.shift() + ',' + b.shift() + ',' + "
                       "b.pop()", "2,01,1,undefined,undefined");
    // The result is the new length, not the array, and the arguments keep their order in front of
    // the old bytes.
    PostHost::addRow(VORN_BYTE_HELPERS, "unshift", "var b = new ByteArray('cd'); b.unshift('a', 'b') + ',' + s(b)",
                       "4,abcd");
    // `indexOf` gives 0 when the message begins with 'TypeError', so '0c' reads as the right error
    // followed by the unchanged bytes. Later rows use the same form.
    PostHost::addRow(VORN_BYTE_HELPERS, "unshift a number throws",
                       "var b = new ByteArray('c'); error(function () { b.unshift(0x41); }).indexOf('TypeError') + s(b)",
                       "0c");
    // A number wrapped in an array does have bytes, unlike the bare number in the row before.
    PostHost::addRow(VORN_BYTE_HELPERS, "unshift array and text",
                       "var b = new ByteArray('c'); b.unshift([0x41], 'b'); s(b)", "Abc");
    // A count of 0 still removes one byte, as 'abdef' shows. A negative count stops short of the
    // end: from 0 with -2 it takes 6 - 2 = 4 bytes and leaves 'ef'. A count past the end is cut to
    // what is there, and a start past the end changes nothing.
    PostHost::addRow(kAbcdef, "remove", "[s(new ByteArray('abcdef').remove(1)), s(new ByteArray('abcdef').remove(-1)), "
                       "s(new ByteArray('abcdef').remove(2, 0)), s(new ByteArray('abcdef').remove(4, 10)), "
                       "s(new ByteArray('abcdef').remove(0, -2)), s(new ByteArray('abcdef').remove(9))].join()",
                       "acdef,abcde,abdef,abcd,ef,abcdef");
    // A position past the end is reached by padding with spaces: 4 in a two-byte array gives two
    // spaces before the 'x'. A negative position leaves the array as it was.
    PostHost::addRow(VORN_BYTE_HELPERS, "insert", "s(new ByteArray('ab').insert(2, 'x')) + '|' + "
                       "s(new ByteArray('ab').insert(4, 'x')) + '|' + s(new ByteArray('ab').insert(-1, 'x'))",
                       "abx|ab  x|ab");
    PostHost::addRow(VORN_BYTE_HELPERS, "insert a refused value",
                       "var b = new ByteArray('ab'); error(function () { b.insert(0, null); }).indexOf('TypeError') + s(b)",
                       "0ab");
    // The number of arguments picks the form: two mean search and replacement, applied to all
    // matches; three, as in the next row, mean position, count and replacement.
    PostHost::addRow(VORN_BYTE_HELPERS, "replace every occurrence", "s(new ByteArray('a-b-c').replace('-', '+'))",
                       "a+b+c");
    PostHost::addRow(kAbcdef, "replace a range", "s(b.replace(1, 2, 'XYZ'))", "aXYZdef");
    PostHost::addRow(kAbcdef, "replace needs two", "error(function () { b.replace('x'); })",
                       "TypeError: количество агрументов не может быть меньше 2");
    // With three arguments the first two are a range, so the text 'a' in first place is an error
    // and not a search.
    PostHost::addRow(kAbcdef, "replace needs numbers", "error(function () { b.replace('a', 1, 'b'); })",
                       "TypeError: arg0: ожидается число");
    // The prefix names the position of the refused argument, counted from 0.
    PostHost::addRow(kAbcdef, "replace refused replacement", "error(function () { b.replace('a', true); })",
                       "TypeError: arg1: тип данных 'bool' (1) не поддерживается");
    // A truth value is a mode and adds no bytes: true switches texts to UTF-8, where 'я' is D1 8F,
    // and `append(true)` alone leaves the array empty.
    PostHost::addRow(VORN_BYTE_HELPERS, "append modes",
                       "hex(new ByteArray().append('я', true)) + ',' + new ByteArray().append(true).length + ',' + "
                       "s(new ByteArray('a').push('b', [0x63]))", "D18F,0,abc");
    // Arguments are appended one by one, so 'x' stays in the array, and 'y' after the refused null
    // is not reached.
    PostHost::addRow(VORN_BYTE_HELPERS, "append stops at a refusal",
                       "var b = new ByteArray(); error(function () { b.append('x', null, 'y'); }).indexOf('TypeError') + s(b)",
                       "0x");
    PostHost::addRow(VORN_BYTE_HELPERS, "concat is new", "var b = new ByteArray('a'); var c = b.concat('b', [0x63]); "
                       "s(b) + ',' + s(c) + ',' + (c instanceof ByteArray)", "a,abc,true");
    // Unlike `append`, `concat` has no text mode, so a truth value counts as data and is refused.
    PostHost::addRow(VORN_BYTE_HELPERS, "concat refuses a truth value",
                       "error(function () { new ByteArray('a').concat(true); })",
                       "TypeError: тип данных 'bool' (1) не поддерживается");
    // A text separator keeps empty parts at the front and in the middle but drops an empty last
    // one: 'a,b,' gives 2 parts. When the separator does not occur, the whole array is the one
    // part.
    PostHost::addRow(VORN_BYTE_HELPERS, "split by text", "var p = new ByteArray('a,,b').split(','); p.length + ':' + "
                       "s(p[0]) + '|' + s(p[1]) + '|' + s(p[2]) + ',' + new ByteArray('a,b,').split(',').length + ',' + "
                       "s(new ByteArray(',a').split(',')[1]) + ',' + new ByteArray('ab').split(',').length",
                       "3:a||b,2,a,1");
    // A numeric separator differs from the text ',' here: the empty part after the last comma is
    // kept, so 'a,' gives 2 parts.
    PostHost::addRow(VORN_BYTE_HELPERS, "split by a byte keeps the empty last",
                       "var p = new ByteArray('a,,b,').split(0x2C); p.length + ':' + s(p[3]) + ',' + "
                       "new ByteArray('a,').split(0x2C).length", "4:,2");
    // The elements form one separator of two bytes in this order, not a choice between two
    // separators.
    PostHost::addRow(VORN_BYTE_HELPERS, "split by an array",
                       "var p = new ByteArray('a, b').split([0x2C, 0x20]); p.length + ':' + s(p[0]) + s(p[1]) + ',' + "
                       "(p[0] instanceof ByteArray)", "2:ab,true");
    // Any form of empty separator gives no parts at all, which differs from a separator that is
    // not found.
    PostHost::addRow(VORN_BYTE_HELPERS, "split without a separator",
                       "var b = new ByteArray('a,b'); b.split().length + ',' + b.split('').length + ',' + b.split([]).length "
                       "+ ',' + b.split(new ByteArray()).length + ',' + b.split(new ByteArray(',')).length", "0,0,0,0,2");
    // Elements of a separator array must convert to numbers; the message starts with the index of
    // the first one that does not.
    PostHost::addRow(VORN_BYTE_HELPERS, "split refused element",
                       "error(function () { new ByteArray('ab').split([{}]); })",
                       "TypeError: [0]: тип данных 'QVariantMap' (8) не поддерживается");
    PostHost::addRow("join", "var b = new ByteArray([1, 2, 255]); b.join() + ',' + b.join('-') + ',' + "
                       "new ByteArray().join().length", "1,2,255,1-2-255,0");
    // `simplified` also folds the tab and line break inside into one space, while `trimmed`
    // touches the ends alone and keeps both inner spaces.
    PostHost::addRow(VORN_BYTE_HELPERS, "simplified and trimmed",
                       "'[' + s(new ByteArray(' a \\t\\n b  ').simplified()) + '][' + s(new ByteArray(' a  b ').trimmed()) "
                       "+ ']'", "[a b][a  b]");
}

void tst_VornByteArrayProto::search_data()
{
    PostHost::addColumns();
    PostHost::addRow("equals", "var b = new ByteArray('ab'); b.equals('ab') + ',' + b.equals('abc') + ',' + "
                       "b.equals(new ByteArray([97, 98]))", "true,false,true");
    // Matches may overlap: 'aa' lies in 'aaaa' at 0, 1 and 2, so the count is 3. An empty text is
    // contained in any array.
    PostHost::addRow("contains and count", "var b = new ByteArray('aaaa'); b.count('aa') + ',' + b.contains('') + ',' + "
                       "b.contains('b')", "3,true,false");
    PostHost::addRow("starts and ends", "var b = new ByteArray('abc'); b.startsWith('ab') + ',' + b.endsWith('bc') + ',' + "
                       "b.startsWith('c')", "true,true,false");
    // A negative start counts from the end: 3 - 1 = 2 passes over the match at 1. `lastIndexOf`
    // searches backwards from its start, so 1 hides the match at 2.
    PostHost::addRow("indexOf", "var b = new ByteArray([0x41, 0x42, 0x42]); [b.indexOf([0x42]), b.lastIndexOf([0x42]), "
                       "b.indexOf([0x42], 2), b.indexOf('C'), b.indexOf([0x42], -1), b.lastIndexOf([0x42], 1)].join()",
                       "1,2,2,-1,2,1");
    // An empty text is found at the start position itself, even at 6, just behind the last byte. A
    // start of 9 finds nothing, and -3 means 6 - 3 = 3.
    PostHost::addRow("indexOf at the edges", "var b = new ByteArray('abcabc'); [b.indexOf('c', 9), b.indexOf(''), "
                       "b.indexOf('', 6), b.indexOf('bc', 2), b.indexOf('abc', -3), b.indexOf('abcd')].join()",
                       "-1,0,6,4,3,-1");
    // The first byte matches at nearly every position here, so a search that relies on finding it
    // has no shortcut. From -5 the search begins at 100001 - 5 = 99996 and finds 'AAB' at 99998.
    // From 100000 just the 'B' is left, too short for 'AB'.
    PostHost::addRow("indexOf after a long run of the first byte",
                       "var b = new ByteArray().fill(0x41, 100000).append('B'); [b.indexOf('AB'), b.indexOf('AAC'), "
                       "b.indexOf('B'), b.indexOf('AB', 99999), b.indexOf('AB', 100000), b.indexOf('AAB', -5)].join()",
                       "99999,-1,100000,99999,-1,99998");
    // Here the first byte stands at every 700th position with zeros between, so a search has to go
    // on after many false starts. The pair 7, 8 occurs once, at 69990, while 7, 0, 0 matches at
    // once at 0.
    PostHost::addRow("indexOf with the first byte here and there",
                       "var b = new ByteArray().fill(0, 70000); for (var i = 0; i < 70000; i += 700) b[i] = 7; "
                       "b[69990] = 7; b[69991] = 8; [b.indexOf([7, 8]), b.indexOf([7, 9]), b.indexOf([7, 0, 0])].join()",
                       "69990,-1,0");
}

void tst_VornByteArrayProto::text_data()
{
    PostHost::addColumns();
    // The truth value and the text may come in either order; true drops the '0x'. An empty text is
    // a separator of its own and joins the digits, it does not fall back to the space.
    PostHost::addRow("toHex forms", "var b = new ByteArray([1, 0xAB, 0xFF]); [b.toHex(), b.toHex(true), "
                       "b.toHex(true, ''), b.toHex(','), b.toHex(':', true), b.printHex(true)].join('|')",
                       "0x01 0xAB 0xFF|01 AB FF|01ABFF|0x01,0xAB,0xFF|01:AB:FF|01 AB FF");
    // Separators stand between bytes, so neither an empty array nor a single byte shows one.
    PostHost::addRow("toHex of nothing and one", "'[' + new ByteArray().toHex() + '][' + "
                       "new ByteArray([10]).toHex(true, '-') + ']'", "[][0A]");
    // A byte below 0x10 keeps its leading zero, without which the digits could not be told apart
    // when the separator is empty.
    PostHost::addRow("toHex digits of low and high nibbles",
                       "var b = new ByteArray([0, 0x0F, 0x10, 0x9A, 0xF0]); b.toHex(true, '') + '|' + b.toHex('--')",
                       "000F109AF0|0x00--0x0F--0x10--0x9A--0xF0");
    // With an argument `fromBase64` decodes the argument and otherwise the array's own bytes.
    // Characters outside the alphabet, here '!' and '*', are skipped.
    PostHost::addRow(VORN_BYTE_HELPERS, "base64", "s(new ByteArray('ABC').toBase64()) + ',' + s(new ByteArray('x').fromBase64('QUJD')) "
                       "+ ',' + s(new ByteArray('QUJD').fromBase64()) + ',' + s(new ByteArray('Q!U*JD').fromBase64())",
                       "QUJD,ABC,ABC,ABC");
    PostHost::addRow(VORN_BYTE_HELPERS, "fromBase64 with an argument is new",
                       "var b = new ByteArray('keep'); b.fromBase64('QUJD'); s(b)", "keep");
    // Unlike `fromBase64`, `fromHex` with an argument writes the result into the array. An odd
    // number of digits gets a zero in front, '123' giving 01 23, and characters that are no digits
    // are skipped.
    PostHost::addRow(VORN_BYTE_HELPERS, "hex", "var b = new ByteArray('x'); b.fromHex('414243'); s(b) + ',' + "
                       "s(new ByteArray('414243').fromHex()) + ',' + hex(new ByteArray().fromHex('123')) + ',' + "
                       "hex(new ByteArray().fromHex('a-b c'))", "ABC,ABC,0123,0ABC");
    // Without an argument the decoded bytes come back as the result alone, and the array keeps its
    // text '41'.
    PostHost::addRow(VORN_BYTE_HELPERS, "fromHex without argument keeps this",
                       "var b = new ByteArray('41'); b.fromHex(); s(b)", "41");
    // A refused argument must not cost the array its old bytes.
    PostHost::addRow(VORN_BYTE_HELPERS, "fromHex refused", "var b = new ByteArray('x'); "
                       "error(function () { b.fromHex(true); }).indexOf('TypeError') + s(b)", "0x");
    PostHost::addRow(VORN_BYTE_HELPERS, "percent", "s(new ByteArray('a%20b').fromPercentEncoding()) + ',' + "
                       "s(new ByteArray('x').fromPercentEncoding('%41%42'))", "a b,AB");
    PostHost::addRow(VORN_BYTE_HELPERS, "case", "s(new ByteArray('aBc').toUpper()) + s(new ByteArray('aBc').toLower())",
                       "ABCabc");
    // The text forms end at the first zero byte, so the 0x42 behind it does not appear.
    PostHost::addRow("texts stop at zero", "var b = new ByteArray([0x41, 0, 0x42]); b.toLatin1String() + ',' + "
                       "b.toLocal8Bit() + ',' + b.toAscii() + ',' + b.toUtf8() + ',' + b.toVariant()", "A,A,A,A,A");
    PostHost::addRow("utf8 text", "new ByteArray([0xD1, 0x8F]).toUtf8()", "я");
    // Without a count a number comes back, with one a ByteArray. On an empty array `first()` gives
    // undefined, which `join` writes as nothing, hence the two commas in a row.
    PostHost::addRow("first and last", "var b = new ByteArray([0x41, 0x42]); [b.first(), b.last(), b.first(1)[0], "
                       "b.last(1).length, new ByteArray().first(), (b.first(1) instanceof ByteArray)].join()",
                       "65,66,65,1,,true");
    // The UTF-16BE result is 00 41 alone, with no byte-order mark in front. A second argument is
    // converted in place of the array's bytes.
    PostHost::addRow(VORN_BYTE_HELPERS, "toConv", "hex(new ByteArray('A').toConv('UTF-16BE')) + ',' + "
                       "hex(new ByteArray().toConv('UTF-8', 'я'))", "0041,D18F");
    PostHost::addRow("unknown codec", "error(function () { new ByteArray('a').toConv('no-such-codec'); })",
                       "TypeError: не найден кодек: no-such-codec");
    PostHost::addRow(VORN_BYTE_HELPERS, "fromConv", "s(new ByteArray([0x41, 0, 0x20, 0, 0x42, 0]).fromConv('UTF-16LE')) "
                       "+ ',' + s(new ByteArray().fromConv('UTF-16BE', [0, 0x43]))", "A B,C");
    // The mark FF FE says little endian and wins over the codec named: 44 00 is read as 'D'.
    PostHost::addRow(VORN_BYTE_HELPERS, "fromConv reads a byte-order mark",
                       "s(new ByteArray([0xFF, 0xFE, 0x44, 0]).fromConv('UTF-16BE'))", "D");
    // In KOI8-R 'я' is the single byte D1, added behind the 61 already there.
    PostHost::addRow(VORN_BYTE_HELPERS, "appendConv", "var b = new ByteArray('a'); b.appendConv('я', 'KOI8-R'); hex(b)",
                       "61D1");
    // D1 8F is first read as the UTF-8 text 'я' and then written in Windows-1251 as FF, so the
    // bytes are not appended as they stand.
    PostHost::addRow(VORN_BYTE_HELPERS, "appendConv of bytes reads them as UTF-8",
                       "var b = new ByteArray(); b.appendConv([0xD1, 0x8F], 'Windows-1251'); hex(b)", "FF");
}

void tst_VornByteArrayProto::lostThisIsLogged()
{
    // The mark comes before the call, so that the log read afterwards holds just what this call
    // wrote.
    m_post.markLog();
    // Reaching 'done' shows that the lost `this` is logged and not thrown.
    QCOMPARE(m_post.text(QStringLiteral("ByteArray.prototype.left.call({}, 1); 'done'")), QStringLiteral("done"));
    const QString log = m_post.logSince();
    QVERIFY2(log.contains(QStringLiteral("потерян объект 'this': Допускаете ошибки в JS. Используйте оператор "
                                         "new ByteArray()")),
             qPrintable(log));
    // One call gives one message, even where several steps notice the missing bytes.
    QCOMPARE(log.count(QStringLiteral("потерян объект")), 1);
}

// Doubling an array reaches more bytes than a byte array holds: the script
// gets an error it can catch and the host goes on.
void tst_VornByteArrayProto::resultPastTheLargestArrayThrows()
{
    // 4194304 is 2^22, and eight doublings make 2^30 = 1073741824. The ninth would need 2^31
    // bytes, more than an int size can count. `n` is the length after the last append that
    // succeeded, so its equality with `b.length` shows that the failed one changed nothing.
    QCOMPARE(m_post.text(QStringLiteral("var b = new ByteArray(); b.resize(4194304); var n = 0;"
                                        "try { for (var i = 0; i < 12; ++i) { b.append(b); n = b.length; } 'grew' }"
                                        "catch (e) { e.name + ': ' + e.message + ' ' + n + ' ' + b.length }")),
             QStringLiteral("RangeError: не хватает памяти для результата 1073741824 1073741824"));
    // `b` still lives in the same post; setting it to null lets go of the gigabyte before the next
    // script shows that the post still works.
    QCOMPARE(m_post.text(QStringLiteral("b = null; new ByteArray('ok').toUtf8()")), QStringLiteral("ok"));
}

VORN_POST_TEST_MAIN(tst_VornByteArrayProto)
#include "tst_vornbytearrayproto.moc"
