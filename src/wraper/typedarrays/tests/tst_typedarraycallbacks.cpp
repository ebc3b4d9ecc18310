/*
 * Runs small scripts against the typed array callback methods and builders and compares the text
 * they give with an expected text. The _data slots fill rows of name, script and expected text;
 * most test slots hand the current row to the shared PostHost, which init() starts and cleanup()
 * stops around it. The last test builds a plain QScriptEngine instead, because its rows need a
 * replaced constructor. The helpers error() and list(), used in the rows, turn a thrown error or
 * an array's elements into text.
 */
#include <QtTest>

#include "posthost.h"
#include "typedarrayinstaller.h"

// The methods that call back per element (forEach, map, filter, reduce,
// reduceRight) and the builders of and from.
class tst_TypedArrayCallbacks : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this before each data row, not once per slot, so variables such as n or seen in
    // one row's script do not reach the next.
    void init()
    {
        // A failed QVERIFY here keeps the row's test from running against a host that did not
        // start.
        setLogThreshold(0);
        QVERIFY(m_post.startScriptPost(QStringLiteral("typed"), PostHost::kScriptHelpers));
    }
    void cleanup() { m_post.stop(); }
    void forEach_data();
    void forEach() { m_post.compareRow(); }
    void ofAndFrom_data();
    void ofAndFrom() { m_post.compareRow(); }
    void mapAndFilter_data();
    void mapAndFilter() { m_post.compareRow(); }
    void reduce_data();
    void reduce() { m_post.compareRow(); }
    void resultsThatAreNoTypedArray_data();
    void resultsThatAreNoTypedArray();

private:
    PostHost m_post;
};

void tst_TypedArrayCallbacks::forEach_data()
{
    PostHost::addColumns();
    PostHost::addRow("arguments", "var a = new Int8Array([5, -6]); var seen = [];"
                                    "a.forEach(function (v, i, t) { seen.push(v + '@' + i + (t === a)); }); seen.join()",
                       "5@0true,-6@1true");
    // The result text joins the return value and the call count: undefined from forEach, then 0
    // calls.
    PostHost::addRow("empty", "var n = 0; String(new Int8Array(0).forEach(function () { ++n; })) + n", "undefined0");
    PostHost::addRow("not a function", "error(function () { new Int8Array(1).forEach(123); })",
                       "Error: forEach callback is not a function");
    // The this-object is looked at before the callback: 123 is no function, yet a plain object
    // gives undefined instead of the error of the row above.
    PostHost::addRow("generic on a plain object", "String(TypedArray.prototype.forEach.call({}, 123))", "undefined");
    // The forEach on TypedArray.prototype finds the element type itself, so it walks a Uint8Array:
    // 1 + 2 = 3.
    PostHost::addRow("generic on a typed array",
                       "var s = 0; TypedArray.prototype.forEach.call(new Uint8Array([1, 2]), function (v) { s += v; }); s",
                       "3");
    // The forEach on a type's own prototype is bound to that type. Int16 and Uint16 elements have
    // the same size, but the call still walks nothing and n stays 0.
    PostHost::addRow("another type's forEach", "var n = 0;"
                                                 " Int16Array.prototype.forEach.call(new Uint16Array(2), function () { ++n; });"
                                                 " n",
                       "0");
    PostHost::addRow("a throw stops the walk", "var n = 0; error(function () { new Int8Array(3).forEach(function () {"
                                                 " ++n; throw new Error('stop'); }); }) + ';' + n",
                       "Error: stop;1");
    // Elements are read as the walk reaches them, not from a snapshot. Index 0 gives 0 and writes
    // 7 to index 1, which is read next and writes 7 to index 2.
    PostHost::addRow("later writes are seen", "var a = new Int8Array(3); var seen = [];"
                                                " a.forEach(function (v, i) { seen.push(v); a[i + 1] = 7; }); seen.join()",
                       "0,7,7");
    PostHost::addRow("this without thisArg", "var t; new Int8Array(1).forEach(function () { t = this; });"
                                               " t === globalThis",
                       "true");
    PostHost::addRow("this with thisArg", "var o = {}; var t; new Int8Array(1).forEach(function () { t = this; }, o);"
                                            " t === o",
                       "true");
    // forEach hands 64-bit elements out as decimal text, while map below hands out BigInt objects.
    // The first value is 2^64 - 1, which a double could not hold exactly.
    PostHost::addRow("64-bit elements as text",
                       "var seen = []; var f = function (v) { seen.push(typeof v + ':' + v); };"
                       "BigUint64Array.of(BigUint.MAX).forEach(f);"
                       "var b = new BigInt64Array(1); b[0] = -5; b.forEach(f); seen.join()",
                       "string:18446744073709551615,string:-5");
}

void tst_TypedArrayCallbacks::ofAndFrom_data()
{
    PostHost::addColumns();
    // Values are truncated toward zero and keep their low 8 bits: 300 - 256 = 44 and -129 + 256 =
    // 127. NaN first becomes the smallest 32-bit integer, whose low byte is 0.
    PostHost::addRow("Int8 of", "list(Int8Array.of(300, -129, 1.9, -1.9, NaN))", "44,127,1,-1,0");
    PostHost::addRow("Uint8 of", "list(Uint8Array.of(-1, 256, 3.7)) + ';' + list(Uint16Array.of(65537))", "255,0,3;1");
    // Int32 does not wrap: 4294967295 lies outside the signed range and gives the smallest value,
    // not -1.
    PostHost::addRow("Int32 of", "list(Int32Array.of(4294967295, 2147483648, NaN))",
                       "-2147483648,-2147483648,-2147483648");
    // Uint32 narrows through 64 bits, so -1 wraps to 4294967295 and 2^32 leaves low bits of 0.
    // 1e20 is beyond 64 bits too and takes the smallest 64-bit integer, whose low half is 0.
    PostHost::addRow("Uint32 of", "list(Uint32Array.of(-1, 4294967296, 1e20))", "4294967295,0,0");
    PostHost::addRow("Float32 of", "Float32Array.of(0.1)[0]", "0.10000000149011612");
    // A boolean cannot be read as a 64-bit value and is stored as 0. The last text is 2^53 + 1,
    // which would end in 2 had it passed through a double.
    PostHost::addRow("BigInt64 of", "list(BigInt64Array.of(true, '12n', '9007199254740993n'))",
                       "0,12,9007199254740993");
    PostHost::addRow("of nothing", "Int8Array.of().length", "0");
    // The element type belongs to the function, not to its this-object, so calling it on
    // Float64Array changes nothing.
    PostHost::addRow("of keeps its type", "Int8Array.of.call(Float64Array, 1) instanceof Int8Array", "true");
    PostHost::addRow("from nothing", "error(function () { Int8Array.from(); })", "Error: from(): missing source");
    // An undefined that is passed counts as a source, unlike the missing argument above. Numbers,
    // strings and undefined all give an empty array, so 'abc' is not split into characters.
    PostHost::addRow("from values without length",
                       "[Int8Array.from(5).length, Int8Array.from('abc').length, Int8Array.from(undefined).length].join()",
                       "0,0,0");
    // An index the source lacks leaves the new element at 0, while the next row's index that
    // exists and holds undefined is converted to NaN.
    PostHost::addRow("from a missing index", "list(Float64Array.from({length: 2, 0: 7}))", "7,0");
    PostHost::addRow("from an undefined index", "list(Float64Array.from({length: 2, 0: 7, 1: undefined}))", "7,NaN");
    PostHost::addRow("from with a mapping function",
                       "list(Uint8Array.from([1, 2, 3], function (v, i) { return v * 10 + i; }))", "10,21,32");
    PostHost::addRow("a missing index reaches the mapping function as undefined",
                       "list(Int8Array.from({length: 1}, function (v) { return typeof v === 'undefined' ? 4 : 5; }))",
                       "4");
    PostHost::addRow("a second argument that is no function", "list(Uint8Array.from([1, 2, 3], 5))", "1,2,3");
    // The source's own get is called for the values, so a script can override it: 0 + 40 and 1 +
    // 40 arrive, not the stored -1 and 2.
    PostHost::addRow("from a typed array through its get",
                       "var s = new Int8Array([-1, 2]); s.get = function (i) { return i + 40; }; list(Float64Array.from(s))",
                       "40,41");
    // All three calls are made although the first one throws, and the error surfaces afterwards.
    // map, filter and reduce differ: they end at the first throw.
    PostHost::addRow("a throwing mapping function does not stop the loop",
                       "var n = 0; var r; var e = error(function () { r = Int8Array.from([1, 2, 3], function () {"
                       " ++n; throw new Error('m'); }); }); [e, n].join()",
                       "Error: m,3");
    // No usable array comes out for a length of 2^32 - 1, which gives the same error as a
    // constructor that returns a plain object.
    PostHost::addRow("from too long", "error(function () { Int8Array.from({length: 4294967295}); })",
                       "Error: from(): invalid object (__native__ missing)");
}

void tst_TypedArrayCallbacks::mapAndFilter_data()
{
    PostHost::addColumns();
    // The 100 would show up in the numbers if the third argument were not the source array.
    PostHost::addRow("map", "var a = new Int8Array([1, 2]); var m = a.map(function (v, i, t) { return v * 10 + i"
                              " + (t === a ? 0 : 100); }); list(m) + ';' + (m instanceof Int8Array)",
                       "10,21;true");
    PostHost::addRow("map of empty", "new Int16Array(0).map(function () {}) instanceof Int16Array", "true");
    // The array is empty, so this error shows that the callback is checked before any element is
    // visited.
    PostHost::addRow("map without a function", "error(function () { new Int8Array(0).map(1); })",
                       "Error: map: callback is not a function");
    // Undefined becomes NaN, which each type stores in its own way: Int32 keeps the smallest
    // integer, the narrower types and Uint32 take its low bits, 0, and the floats keep NaN. The
    // 64-bit types cannot read undefined and store 0.
    PostHost::addRow("map to undefined",
                       "var f = function () {};"
                       "[Int8Array, Uint8Array, Int16Array, Uint16Array, Uint32Array, Int32Array, Float32Array,"
                       " Float64Array, BigInt64Array, BigUint64Array].map(function (c) { return list(new c(1).map(f)); })"
                       ".join()",
                       "0,0,0,0,0,-2147483648,NaN,NaN,0,0");
    // Results are narrowed to the source's type: 0 - 1 wraps to 255, 300 - 256 = 44, and -1
    // becomes 2^32 - 1.
    PostHost::addRow("map narrows", "[list(new Uint8Array(1).map(function (x) { return x - 1; })),"
                                      " list(new Int8Array(1).map(function () { return 300; })),"
                                      " list(new Uint32Array(1).map(function () { return -1; }))].join()",
                       "255,44,4294967295");
    // The callback gets BigInt objects, so add() works: 5 + 1 = 6, and the untouched second
    // element gives 0 + 1 = 1.
    PostHost::addRow("map of BigInt64 hands out BigInts",
                       "var a = new BigInt64Array(2); a[0] = 5; list(a.map(function (x) {"
                       " return BigInt.isBigInt(x) ? x.add(1) : {}; }))",
                       "6,1");
    // Index 3 is not visited after the throw at 2, and r keeps its old value because map returned
    // nothing to assign.
    PostHost::addRow("map stops at a throw", "var seen = []; var r = 'kept'; var e = error(function () {"
                                               " r = new Int8Array(4).map(function (v, i) { seen.push(i);"
                                               " if (i == 2) throw new Error('at 2'); }); }); [e, seen, r].join(';')",
                       "Error: at 2;0,1,2;kept");
    PostHost::addRow("map this", "var o = {}; var t; new Int8Array(1).map(function () { t = this; }, o); t === o",
                       "true");
    PostHost::addRow("filter", "list(new Int8Array([1, 2, 3, 4]).filter(function (v) { return v % 2; }))", "1,3");
    // Truthy are '0', {} and 'x', so three elements stay. The source holds only zeros, so the
    // second map replaces them with their indexes to make the count visible.
    PostHost::addRow("filter by ToBoolean",
                       "var keep = ['0', {}, 0, NaN, '', null, undefined, 'x'];"
                       " list(new Int8Array(8).filter(function (v, i) { return keep[i]; }).map(function (v, i) {"
                       " return i; }))",
                       "0,1,2");
    // The first callback writes 9 to index 2, and the result holds 9 for it. Copying the elements
    // before the walk would have given 1,3.
    PostHost::addRow("filter copies after the callbacks",
                       "var a = new Int8Array([1, 2, 3]); list(a.filter(function (v, i) { a[2] = 9; return i != 1; }))",
                       "1,9");
    PostHost::addRow("filter stops at a throw",
                       "var r = 'kept'; error(function () { r = new Int8Array(2).filter(function () {"
                       " throw new Error('f'); }); }) + ';' + r",
                       "Error: f;kept");
    PostHost::addRow("filter without a function", "error(function () { new Int8Array(1).filter(); })",
                       "Error: filter: callback is not a function");
    // As with forEach, a this-object that is no typed array gives undefined before the callback 1
    // is looked at.
    PostHost::addRow("no typed array", "String(Int8Array.prototype.map.call({}, 1))", "undefined");
}

void tst_TypedArrayCallbacks::reduce_data()
{
    PostHost::addColumns();
    // Without an initial value element 0 is the start and the callback begins at index 1: 1 + 2 +
    // 3 = 6 after two calls.
    PostHost::addRow("reduce", "var seen = []; var r = new Int8Array([1, 2, 3]).reduce(function (s, v, i) {"
                                 " seen.push(i); return s + v; }); r + ';' + seen.join()",
                       "6;1,2");
    // With an initial value the callback also sees index 0: 10 + 1 + 2 + 3 = 16.
    PostHost::addRow("reduce from an initial value", "var seen = []; var r = new Int8Array([1, 2, 3]).reduce("
                                                       "function (s, v, i) { seen.push(i); return s + v; }, 10);"
                                                       " r + ';' + seen.join()",
                       "16;0,1,2");
    // The last element is the start, so the calls run over indexes 1 and 0.
    PostHost::addRow("reduceRight", "var seen = []; var r = new Int8Array([1, 2, 3]).reduceRight(function (s, v, i) {"
                                      " seen.push(i); return s + ':' + v; }); r + ';' + seen.join()",
                       "3:2:1;1,0");
    PostHost::addRow("reduceRight from an initial value",
                       "new Int8Array([1, 2]).reduceRight(function (s, v) { return s + v; }, 'x')", "x21");
    PostHost::addRow("empty without initial value", "error(function () { new Int8Array(0).reduce(function () {}); })",
                       "Error: reduce: empty array with no initial value");
    PostHost::addRow("reduceRight empty without initial value",
                       "error(function () { new Int8Array(0).reduceRight(function () {}); })",
                       "Error: reduceRight: empty array with no initial value");
    // An undefined that is passed counts as an initial value, so the empty array returns it
    // instead of raising the error above.
    PostHost::addRow("empty with undefined", "String(new Int8Array(0).reduce(function () { return 1; }, undefined))",
                       "undefined");
    // A lone element is returned as it is, without a call to the callback.
    PostHost::addRow("one element", "var n = 0; new Int8Array([7]).reduce(function () { ++n; }) + ',' + n", "7,0");
    // The start value is a BigUint object, not the decimal text forEach gives.
    PostHost::addRow("one 64-bit element", "BigInt.isBigUint(new BigUint64Array(1).reduce(function () {}))", "true");
    PostHost::addRow("no function before the empty check", "error(function () { new Int8Array(0).reduce(1); })",
                       "Error: reduce: callback is not a function");
    PostHost::addRow("reduceRight without a function", "error(function () { new Int8Array(1).reduceRight(); })",
                       "Error: reduceRight: callback is not a function");
    // reduce takes no thisArg: the third argument {} is ignored.
    PostHost::addRow("the global object is this", "var t; new Int8Array(2).reduce(function () {"
                                                     " t = this; }, 0, {}); t === globalThis",
                       "true");
    PostHost::addRow("reduce stops at a throw", "var n = 0; error(function () { new Int8Array(4).reduce(function () {"
                                                  " ++n; throw new Error('r'); }, 0); }) + ',' + n",
                       "Error: r,1");
    PostHost::addRow("no typed array", "String(Int8Array.prototype.reduce.call({}, 1))", "undefined");
}

// Post engines keep their constructors; a plain engine lets a script
// replace one, which is how a builder meets a result that is no typed array.
void tst_TypedArrayCallbacks::resultsThatAreNoTypedArray_data()
{
    // In these rows source is a real Int8Array of two elements, made before Int8Array was replaced
    // by a function that returns a plain object.
    PostHost::addColumns();
    PostHost::addRow("of", "Int8Array.of(1)", "Error: of(): invalid object (__native__ missing)");
    PostHost::addRow("from", "Int8Array.from([1])", "Error: from(): invalid object (__native__ missing)");
    PostHost::addRow("map", "source.map(function () {})", "Error: map: failed to create result array");
    // The count of 2 shows that filter runs all its callbacks before it builds the result array.
    // The script catches the error itself, so the text has no "Error: " in front.
    PostHost::addRow("filter", "var n = 0; try { source.filter(function () { ++n; }); } catch (e) {"
                                 " e.message + ';' + n }",
                       "filter: failed to create result array;2");
    // slice does not throw here: it finds no view behind the new object and returns undefined.
    PostHost::addRow("slice", "String(source.slice(0))", "undefined");
}

void tst_TypedArrayCallbacks::resultsThatAreNoTypedArray()
{
    QFETCH(QString, code);
    QFETCH(QString, text);
    // The engine is local to the row, so the replaced constructor goes away with it.
    QScriptEngine engine;
    installTypedArrays(&engine);
    // source has to be made before the replacement. The real of and from are put on the new
    // function, so that the rows can still call them by the usual name.
    engine.evaluate(QStringLiteral("var source = new Int8Array(2); var real = Int8Array;"
                                   "Int8Array = function () { return {}; }; Int8Array.of = real.of;"
                                   "Int8Array.from = real.from;"));
    // After an uncaught exception evaluate() returns the error object, so its message is read and
    // given the same "Error: " prefix the error() helper's results have.
    const QScriptValue result = engine.evaluate(code);
    const QString got = engine.hasUncaughtException()
                            ? QStringLiteral("Error: ") + result.property(QStringLiteral("message")).toString()
                            : result.toString();
    QCOMPARE(got, text);
}

// The moc include below is needed because the Q_OBJECT class is defined in this source file.
VORN_POST_TEST_MAIN(tst_TypedArrayCallbacks)
#include "tst_typedarraycallbacks.moc"
