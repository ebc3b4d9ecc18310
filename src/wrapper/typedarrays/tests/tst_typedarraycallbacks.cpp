/*
 * Checks the typed array methods that run script callbacks and the two builders that convert whole
 * lists. The main concern is that a callback cannot tell how it is being called: short and long
 * arrays are walked in different ways, and so are callbacks that name this, so many rows repeat
 * one question for both. Others let a callback interfere by throwing, writing into the array,
 * replacing built-in functions or cutting the last link to the view. Rows run on the shared m_post
 * between init() and cleanup(), apart from one group that builds a plain engine of its own to be
 * able to replace a constructor.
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
    // Runs before every row, also for the group that then uses its own engine and leaves this post
    // alone.
    void init()
    {
        setLogThreshold(0);
        QVERIFY(m_post.startScriptPost(QStringLiteral("typed"), PostHost::kScriptHelpers));
    }
    // Stops the post once per row, whether the comparison passed or failed.
    void cleanup() { m_post.stop(); }
    void forEach_data();
    void forEach() { m_post.compareRow(); }
    void ofAndFrom_data();
    void ofAndFrom() { m_post.compareRow(); }
    void fromHolesAndExceptions_data();
    void fromHolesAndExceptions() { m_post.compareRow(); }
    void mapAndFilter_data();
    void mapAndFilter() { m_post.compareRow(); }
    void reduce_data();
    void reduce() { m_post.compareRow(); }
    void longArrays_data();
    void longArrays() { m_post.compareRow(); }
    void writesDuringTheLoop_data();
    void writesDuringTheLoop() { m_post.compareRow(); }
    void callbacksOfAnyKind_data();
    void callbacksOfAnyKind() { m_post.compareRow(); }
    void resultsThatAreNoTypedArray_data();
    // Has a body of its own further down, since the replaced constructor it needs calls for
    // another engine than the one behind m_post.
    void resultsThatAreNoTypedArray();
    void shortAndLongLoopsAlike_data();
    void shortAndLongLoopsAlike() { m_post.compareRow(); }
    void callbacksSeeWhatTheyName_data();
    void callbacksSeeWhatTheyName() { m_post.compareRow(); }
    void severalChunks_data();
    void severalChunks() { m_post.compareRow(); }

private:
    PostHost m_post;
};

// Fixes what forEach passes, which receivers it accepts and when it stops.
void tst_TypedArrayCallbacks::forEach_data()
{
    PostHost::addColumns();
    // t === a requires the callback to get the very array it runs over, not a new wrapper of it.
    PostHost::addRow("arguments", "var a = new Int8Array([5, -6]); var seen = [];"
                                    "a.forEach(function (v, i, t) { seen.push(v + '@' + i + (t === a)); }); seen.join()",
                       "5@0true,-6@1true");
    // forEach answers undefined, and with no elements the callback is not called at all.
    PostHost::addRow("empty", "var n = 0; String(new Int8Array(0).forEach(function () { ++n; })) + n", "undefined0");
    // The message has no colon after the name, while map, filter and reduce have one; the rows
    // hold each text as it is.
    PostHost::addRow("not a function", "error(function () { new Int8Array(1).forEach(123); })",
                       "Error: forEach callback is not a function");
    // The receiver is looked at before the callback: 123 is no function, yet the answer for a
    // plain object is undefined and not an error.
    PostHost::addRow("generic on a plain object", "String(TypedArray.prototype.forEach.call({}, 123))", "undefined");
    // The forEach of the shared prototype takes typed arrays of any element type, so the sum is 1
    // + 2.
    PostHost::addRow("generic on a typed array",
                       "var s = 0; TypedArray.prototype.forEach.call(new Uint8Array([1, 2]), function (v) { s += v; }); s",
                       "3");
    // The forEach of a concrete type keeps to its own type. For a Uint16Array it does nothing and
    // raises no error, although both have 16-bit elements.
    PostHost::addRow("another type's forEach", "var n = 0;"
                                                 " Int16Array.prototype.forEach.call(new Uint16Array(2), function () { ++n; });"
                                                 " n",
                       "0");
    // The counter is 1, so no further callback runs between the throw and the catch.
    PostHost::addRow("a throw stops the walk", "var n = 0; error(function () { new Int8Array(3).forEach(function () {"
                                                 " ++n; throw new Error('stop'); }); }) + ';' + n",
                       "Error: stop;1");
    // Each call writes the element that comes next, so the 7s are seen although the array held
    // zeros when the loop began. The last write goes to index 3, past the end, and has no effect
    // on the walk.
    PostHost::addRow("later writes are seen", "var a = new Int8Array(3); var seen = [];"
                                                " a.forEach(function (v, i) { seen.push(v); a[i + 1] = 7; }); seen.join()",
                       "0,7,7");
    PostHost::addRow("this without thisArg", "var t; new Int8Array(1).forEach(function () { t = this; });"
                                               " t === globalThis",
                       "true");
    PostHost::addRow("this with thisArg", "var o = {}; var t; new Int8Array(1).forEach(function () { t = this; }, o);"
                                            " t === o",
                       "true");
    // forEach hands 64-bit elements over as text, so v + 1 would append a digit. map hands out
    // BigInt objects instead, as its own row shows.
    PostHost::addRow("64-bit elements as text",
                       "var seen = []; var f = function (v) { seen.push(typeof v + ':' + v); };"
                       "BigUint64Array.of(BigUint.MAX).forEach(f);"
                       "var b = new BigInt64Array(1); b[0] = -5; b.forEach(f); seen.join()",
                       "string:18446744073709551615,string:-5");
}

void tst_TypedArrayCallbacks::ofAndFrom_data()
{
    PostHost::addColumns();
    // 300 - 256 is 44 and -129 + 256 is 127. Fractions are cut toward zero and NaN becomes 0.
    PostHost::addRow("Int8 of", "list(Int8Array.of(300, -129, 1.9, -1.9, NaN))", "44,127,1,-1,0");
    PostHost::addRow("Uint8 of", "list(Uint8Array.of(-1, 256, 3.7)) + ';' + list(Uint16Array.of(65537))", "255,0,3;1");
    // 2^32 - 1 has all bits set and reads as -1; 2^31 has just the sign bit and reads as the
    // smallest value.
    PostHost::addRow("Int32 of", "list(Int32Array.of(4294967295, 2147483648, NaN))", "-1,-2147483648,0");
    // 4294967296 is a whole turn and leaves 0. 1e20 is also taken modulo 2^32, not clamped to the
    // largest value.
    PostHost::addRow("Uint32 of", "list(Uint32Array.of(-1, 4294967296, 1e20))", "4294967295,0,1661992960");
    PostHost::addRow("Float32 of", "Float32Array.of(0.1)[0]", "0.10000000149011612");
    // true gives 0 in a 64-bit array, although a bracket write of true to an Int8Array gives 1.
    // The last number is 2^53 + 1, which no double can hold, so the text must not be converted by
    // way of a double.
    PostHost::addRow("BigInt64 of", "list(BigInt64Array.of(true, '12n', '9007199254740993n'))",
                       "0,12,9007199254740993");
    PostHost::addRow("of nothing", "Int8Array.of().length", "0");
    // The constructor that of is called on is ignored; the type it was taken from decides.
    PostHost::addRow("of keeps its type", "Int8Array.of.call(Float64Array, 1) instanceof Int8Array", "true");
    PostHost::addRow("from nothing", "error(function () { Int8Array.from(); })", "Error: from(): missing source");
    // A number, undefined and even the text 'abc' count as lists of length 0 and raise no error.
    // Only a call without any argument does, as above.
    PostHost::addRow("from values without length",
                       "[Int8Array.from(5).length, Int8Array.from('abc').length, Int8Array.from(undefined).length].join()",
                       "0,0,0");
    PostHost::addRow("from an undefined index", "list(Float64Array.from({length: 2, 0: 7, 1: undefined}))", "7,NaN");
    // The mapping function gets the value and the index: 1*10+0, 2*10+1, 3*10+2.
    PostHost::addRow("from with a mapping function",
                       "list(Uint8Array.from([1, 2, 3], function (v, i) { return v * 10 + i; }))", "10,21,32");
    // The function is called for a missing index too, so it can supply a value; skipping it would
    // leave 0.
    PostHost::addRow("a missing index reaches the mapping function as undefined",
                       "list(Int8Array.from({length: 1}, function (v) { return typeof v === 'undefined' ? 4 : 5; }))",
                       "4");
    // Something that is no function is ignored here, whereas map and filter throw for it.
    PostHost::addRow("a second argument that is no function", "list(Uint8Array.from([1, 2, 3], 5))", "1,2,3");
    // Elements of a typed array are fetched by calling its get, so a get that a script put on the
    // object is honoured. Reading the memory directly would give -1,2.
    PostHost::addRow("from a typed array through its get",
                       "var s = new Int8Array([-1, 2]); s.get = function (i) { return i + 40; }; list(Float64Array.from(s))",
                       "40,41");
    // An array of that length cannot be made, and the message is the one that a result without a
    // native array gets.
    PostHost::addRow("from too long", "error(function () { Int8Array.from({length: 4294967295}); })",
                       "Error: from(): invalid object (__native__ missing)");
}

// A hole reads as undefined, so a float element gets NaN; the first
// exception of a getter, a mapper or a conversion ends the loop and reaches
// the caller.
void tst_TypedArrayCallbacks::fromHolesAndExceptions_data()
{
    PostHost::addColumns();
    PostHost::addRow("a missing index of a float", "list(Float64Array.from({length: 2, 0: 7}))", "7,NaN");
    PostHost::addRow("a hole of a float", "list(Float32Array.from([1, , 3]))", "1,NaN,3");
    // The hole is undefined, that is NaN as a number, and an integer element stores NaN as 0.
    PostHost::addRow("a hole of an integer", "list(Int32Array.from([1, , 3]))", "1,0,3");
    PostHost::addRow("a hole of a 64-bit integer", "list(BigInt64Array.from([1, , 3]))", "1,0,3");
    // The counter shows one call for three elements; without a check after each call the error
    // could be replaced by a later one.
    PostHost::addRow("a throwing mapping function stops at once",
                       "var n = 0; var e = error(function () { Int8Array.from([1, 2, 3], function () {"
                       " ++n; throw new Error('m'); }); }); [e, n].join()",
                       "Error: m,1");
    // The source holds the throwing object twice, after a plain 1. A count of 1 means the second
    // one was not converted any more.
    PostHost::addRow("a throwing valueOf stops at once",
                       "var n = 0; var x = {valueOf: function () { ++n; throw new TypeError('v'); }};"
                       " var e = error(function () { Int8Array.from([1, x, x]); }); [e, n].join()",
                       "TypeError: v,1");
    // The mapped value is converted before the function is called for the next element, so n is 1
    // and not 2.
    PostHost::addRow("a throwing valueOf of a mapped value",
                       "var n = 0; var e = error(function () { Int8Array.from([1, 2], function () { ++n;"
                       " return {valueOf: function () { throw new Error('w'); }}; }); }); [e, n].join()",
                       "Error: w,1");
    // Here the exception comes from reading the source, before there is a value to convert.
    PostHost::addRow("a throwing get", "var s = new Int8Array(3); var n = 0; s.get = function () { ++n;"
                       " throw new Error('g'); }; [error(function () { Float64Array.from(s); }), n].join()",
                       "Error: g,1");
    PostHost::addRow("a throwing valueOf stops of",
                       "var n = 0; var x = {valueOf: function () { ++n; throw new Error('o'); }};"
                       " [error(function () { Int8Array.of(x, x); }), n].join()",
                       "Error: o,1");
    // The callback throws and catches by itself. The loop must stop for an exception that leaves
    // the callback, not for one that was dealt with inside.
    PostHost::addRow("the loop goes on without an exception",
                       "list(Int8Array.from([1, 2, 3], function (v) { try { throw v; } catch (e) { return e * 2; } }))",
                       "2,4,6");
}

void tst_TypedArrayCallbacks::mapAndFilter_data()
{
    PostHost::addColumns();
    // A wrong third argument would add 100 to an element, so one list checks value, index and
    // array together.
    PostHost::addRow("map", "var a = new Int8Array([1, 2]); var m = a.map(function (v, i, t) { return v * 10 + i"
                              " + (t === a ? 0 : 100); }); list(m) + ';' + (m instanceof Int8Array)",
                       "10,21;true");
    // An empty array still gives a result of the same type, without calling the function.
    PostHost::addRow("map of empty", "new Int16Array(0).map(function () {}) instanceof Int16Array", "true");
    // The callback is checked even though the array is empty and would not need it.
    PostHost::addRow("map without a function", "error(function () { new Int8Array(0).map(1); })",
                       "Error: map: callback is not a function");
    // undefined is stored as 0 in the integer types and as NaN in the two float types, which stand
    // seventh and eighth in the list.
    PostHost::addRow("map to undefined",
                       "var f = function () {};"
                       "[Int8Array, Uint8Array, Int16Array, Uint16Array, Uint32Array, Int32Array, Float32Array,"
                       " Float64Array, BigInt64Array, BigUint64Array].map(function (c) { return list(new c(1).map(f)); })"
                       ".join()",
                       "0,0,0,0,0,0,NaN,NaN,0,0");
    // Results are narrowed to the array's own type: 0 - 1 gives 255, 300 gives 44 and -1 gives
    // 2^32 - 1.
    PostHost::addRow("map narrows", "[list(new Uint8Array(1).map(function (x) { return x - 1; })),"
                                      " list(new Int8Array(1).map(function () { return 300; })),"
                                      " list(new Uint32Array(1).map(function () { return -1; }))].join()",
                       "255,44,4294967295");
    // The elements are BigInt objects, so their add() works: 5 + 1 and 0 + 1. Anything else would
    // make the callback return {} and spoil the list.
    PostHost::addRow("map of BigInt64 hands out BigInts",
                       "var a = new BigInt64Array(2); a[0] = 5; list(a.map(function (x) {"
                       " return BigInt.isBigInt(x) ? x.add(1) : {}; }))",
                       "6,1");
    // The calls end with index 2, and r keeps its old value because the exception leaves map
    // before it returns anything.
    PostHost::addRow("map stops at a throw", "var seen = []; var r = 'kept'; var e = error(function () {"
                                               " r = new Int8Array(4).map(function (v, i) { seen.push(i);"
                                               " if (i == 2) throw new Error('at 2'); }); }); [e, seen, r].join(';')",
                       "Error: at 2;0,1,2;kept");
    PostHost::addRow("map this", "var o = {}; var t; new Int8Array(1).map(function () { t = this; }, o); t === o",
                       "true");
    PostHost::addRow("filter", "list(new Int8Array([1, 2, 3, 4]).filter(function (v) { return v % 2; }))", "1,3");
    // '0', {} and 'x' count as true, the other five as false. The text '0' is the trap, being true
    // although it is 0 as a number. The map afterwards turns the three kept elements into their
    // indices, so the text shows how many there are.
    PostHost::addRow("filter by ToBoolean",
                       "var keep = ['0', {}, 0, NaN, '', null, undefined, 'x'];"
                       " list(new Int8Array(8).filter(function (v, i) { return keep[i]; }).map(function (v, i) {"
                       " return i; }))",
                       "0,1,2");
    // The first callback changes the last element before it is its turn, and elements 0 and 2 are
    // kept. A copy of the values taken up front would give 1,3.
    PostHost::addRow("filter copies after the callbacks",
                       "var a = new Int8Array([1, 2, 3]); list(a.filter(function (v, i) { a[2] = 9; return i != 1; }))",
                       "1,9");
    PostHost::addRow("filter stops at a throw",
                       "var r = 'kept'; error(function () { r = new Int8Array(2).filter(function () {"
                       " throw new Error('f'); }); }) + ';' + r",
                       "Error: f;kept");
    PostHost::addRow("filter without a function", "error(function () { new Int8Array(1).filter(); })",
                       "Error: filter: callback is not a function");
    // 1 is no function either, so the receiver check must come first for undefined to be the
    // answer.
    PostHost::addRow("no typed array", "String(Int8Array.prototype.map.call({}, 1))", "undefined");
}

void tst_TypedArrayCallbacks::reduce_data()
{
    PostHost::addColumns();
    // Without an initial value the first element becomes the start and is not visited, hence the
    // indices 1,2.
    PostHost::addRow("reduce", "var seen = []; var r = new Int8Array([1, 2, 3]).reduce(function (s, v, i) {"
                                 " seen.push(i); return s + v; }); r + ';' + seen.join()",
                       "6;1,2");
    // With an initial value every element is visited: 10 + 1 + 2 + 3 = 16.
    PostHost::addRow("reduce from an initial value", "var seen = []; var r = new Int8Array([1, 2, 3]).reduce("
                                                       "function (s, v, i) { seen.push(i); return s + v; }, 10);"
                                                       " r + ';' + seen.join()",
                       "16;0,1,2");
    // The last element is the start and the walk goes down, so the indices are 1,0.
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
    // An undefined that is passed counts as an initial value. The number of arguments must decide,
    // not the value, or this would be the error above.
    PostHost::addRow("empty with undefined", "String(new Int8Array(0).reduce(function () { return 1; }, undefined))",
                       "undefined");
    // A single element is the result as it stands, and the callback is not called.
    PostHost::addRow("one element", "var n = 0; new Int8Array([7]).reduce(function () { ++n; }) + ',' + n", "7,0");
    // The element that serves as the start value is handed out as a BigUint object and not as
    // text.
    PostHost::addRow("one 64-bit element", "BigInt.isBigUint(new BigUint64Array(1).reduce(function () {}))", "true");
    // Both conditions for an error hold here; the one about the callback is reported.
    PostHost::addRow("no function before the empty check", "error(function () { new Int8Array(0).reduce(1); })",
                       "Error: reduce: callback is not a function");
    PostHost::addRow("reduceRight without a function", "error(function () { new Int8Array(1).reduceRight(); })",
                       "Error: reduceRight: callback is not a function");
    // reduce has no thisArg, so the object passed third must not become this.
    PostHost::addRow("the global object is this", "var t; new Int8Array(2).reduce(function () {"
                                                     " t = this; }, 0, {}); t === globalThis",
                       "true");
    PostHost::addRow("reduce stops at a throw", "var n = 0; error(function () { new Int8Array(4).reduce(function () {"
                                                  " ++n; throw new Error('r'); }, 0); }) + ',' + n",
                       "Error: r,1");
    PostHost::addRow("no typed array", "String(Int8Array.prototype.reduce.call({}, 1))", "undefined");
}

// Arrays of many hundred elements, which the loops take in parts: every
// element once, in order, with its index, its array and its this.
void tst_TypedArrayCallbacks::longArrays_data()
{
    PostHost::addColumns();
    // The elements are i * 3 - 7, so a value cannot pass for its index. walk() builds the expected
    // list with a plain loop and uses none of the methods under test.
    const char* setUp = "var n = 1000; var a = new Int32Array(n); for (var i = 0; i < n; ++i) a[i] = i * 3 - 7;"
                        "function walk(step) { var s = []; for (var i = 0; i < n; ++i) s.push(step(i)); return s.join(); }";
    PostHost::addRow(setUp, "forEach", "var seen = []; a.forEach(function (v, i, t) { seen.push(v + '@' + i + (t === a)); });"
                                        " seen.join() == walk(function (i) { return (i * 3 - 7) + '@' + i + true; })",
                     "true");
    PostHost::addRow(setUp, "forEach this", "var ok = 0; a.forEach(function () { if (this === globalThis) ++ok; }); ok",
                     "1000");
    PostHost::addRow(setUp, "forEach thisArg", "var o = {}; var ok = 0; a.forEach(function () { if (this === o) ++ok; }, o);"
                                                " ok",
                     "1000");
    // A primitive thisArg does not become an object around 5; the callback sees the global object.
    PostHost::addRow(setUp, "forEach primitive thisArg",
                     "var ok = 0; a.forEach(function () { if (this === globalThis) ++ok; }, 5); ok", "1000");
    PostHost::addRow(setUp, "map", "list(a.map(function (v, i) { return v * 2 + i; })) =="
                                    " walk(function (i) { return (i * 3 - 7) * 2 + i; })",
                     "true");
    // Two elements in three are fractions, which are cut, and every third is an object that
    // converts to -i. In the expected value the outer % 256 turns 256 into 0 where i is a multiple
    // of 256, as with i = 768.
    PostHost::addRow(setUp, "map converts", "var m = new Uint8Array(n).map(function (v, i) { return i % 3 ? i + 0.5 : {"
                                             " valueOf: function () { return -i; } }; }); list(m) =="
                                             " walk(function (i) { return i % 3 ? i % 256 : (256 - i % 256) % 256; })",
                     "true");
    // The doubles 99.9 and 0.1 have no exact float, so the comparison is with what of stores for
    // the same numbers.
    PostHost::addRow(setUp, "map of floats", "var f = new Float32Array(n).map(function (v, i) { return i / 10; });"
                                              " f[999] === Float32Array.of(99.9)[0] && f[1] === Float32Array.of(0.1)[0]",
                     "true");
    // The values lie above 2^31, so a path by way of signed integers would show up: 4294967295 -
    // 999 is 4294966296.
    PostHost::addRow(setUp, "map of large unsigned",
                     "var u = new Uint32Array(n).map(function (v, i) { return 4294967295 - i; }); [u[0], u[999]].join()",
                     "4294967295,4294966296");
    // Fifteen awkward values take turns over 1000 elements in eight types, and each stored element
    // must equal what of stores for that value. The second half of the condition lets NaN match
    // NaN, which === does not. A mismatch returns the type's name and the index, so a failure
    // tells where to look.
    PostHost::addRow(setUp, "map stores what of stores",
                     "var vals = [NaN, Infinity, -Infinity, 4294967301, -2.9, 1e20, -1e20, 65537, '12', null, undefined,"
                     " {valueOf: function () { return -40000; }}, 2147483648, -2147483649, 0.1];"
                     "[Int8Array, Uint8Array, Int16Array, Uint16Array, Int32Array, Uint32Array, Float32Array, Float64Array]"
                     ".map(function (c) { var m = new c(n).map(function (v, i) { return vals[i % vals.length]; });"
                     " for (var i = 0; i < n; ++i) { var want = c.of(vals[i % vals.length])[0];"
                     " if (m[i] !== want && !(m[i] !== m[i] && want !== want)) return c.__typedarray_name__ + '@' + i; }"
                     " return 'same'; }).join()",
                     "same,same,same,same,same,same,same,same");
    PostHost::addRow(setUp, "map thisArg", "var o = {}; var ok = 0; a.map(function () { if (this === o) ++ok; }, o); ok",
                     "1000");
    // Kept are 3, 10, 17 and so on up to 997. Beyond them walk() yields empty texts, and the
    // pattern strips the commas these leave at the end.
    PostHost::addRow(setUp, "filter", "list(a.filter(function (v, i) { return i % 7 == 3 ? 'yes' : 0; })) =="
                                       " walk(function (i) { return i * 7 + 3 < n ? (i * 7 + 3) * 3 - 7 : ''; })"
                                       ".replace(/,+$/, '')",
                     "true");
    // The sum is 3 * 499500 - 7000 = 1491500. seen moves on only if an index follows the one
    // before and t is the array, so 999 proves an unbroken walk.
    PostHost::addRow(setUp, "reduce", "var seen = 0; var r = a.reduce(function (s, v, i, t) { if (i == seen + 1 && t === a)"
                                       " seen = i; return s + v; }); [r, seen].join()",
                     "1491500,999");
    // Each call adds one colon to an empty text, so 1000 calls split into 1001 pieces.
    PostHost::addRow(setUp, "reduce with initial value",
                     "a.reduce(function (s, v, i) { return s + ':' + i; }, '').split(':').length", "1001");
    // last begins at 999 because that element is the start value, so the first index to arrive
    // must be 998. Every later one must be one lower, down to 0.
    PostHost::addRow(setUp, "reduceRight", "var last = n - 1; var ok = true; var r = a.reduceRight(function (s, v, i) {"
                                            " ok = ok && i == last - 1; last = i; return s + v; }); [r, ok, last].join()",
                     "1491500,true,0");
    PostHost::addRow(setUp, "reduce this", "var ok = 0; a.reduce(function () { if (this === globalThis) ++ok; }, 0, {}); ok",
                     "1000");
    // Covers the lengths on both sides of the change from the short to the long loop without
    // naming the limit. For length 4 the sum of squares is 14, filter keeps 0 and 3, reduce gives
    // 6 and reduceRight gives ",3,2,1,0" with five pieces. Lengths that go wrong are listed, so
    // the expected text is empty.
    PostHost::addRow(setUp, "every length up to 300",
                     "var bad = []; for (var len = 0; len <= 300; ++len) { var b = new Int16Array(len);"
                     " for (var i = 0; i < len; ++i) b[i] = i; var s = 0; b.forEach(function (v, i) { s += v * i; });"
                     " var m = b.map(function (v) { return -v; }); var f = b.filter(function (v) { return v % 3 == 0; });"
                     " var r = b.reduce(function (t, v) { return t + v; }, 0);"
                     " var l = b.reduceRight(function (t, v) { return t + ',' + v; }, '');"
                     " if (s != (len - 1) * len * (2 * len - 1) / 6 || (len && m[len - 1] != 1 - len)"
                     " || f.length != Math.ceil(len / 3) || r != len * (len - 1) / 2"
                     " || l.split(',').length != len + 1 || (len && l.split(',')[1] != len - 1)) bad.push(len); } bad.join()",
                     "");
    // The index stays at 700 and the error keeps its type; it is not wrapped into a general one.
    PostHost::addRow(setUp, "a throw deep in the array", "var k = 0; [error(function () { a.forEach(function (v, i) {"
                                                          " k = i; if (i == 700) throw new RangeError('deep'); }); }), k]"
                                                          ".join()",
                     "RangeError: deep,700");
    // k stays at 600, so a result is converted before the callback is called for the next element.
    // Converting many results together afterwards would let k run further.
    PostHost::addRow(setUp, "a throwing conversion deep in map",
                     "var k = 0; var r = 'kept'; [error(function () { r = a.map(function (v, i) { k = i;"
                     " return i == 600 ? { valueOf: function () { throw new Error('v'); } } : i; }); }), k, r].join()",
                     "Error: v,600,kept");
    // The walk comes down from 999, so it has done most of its way when it ends at 300.
    PostHost::addRow(setUp, "a throw deep in reduceRight", "var k = 0; [error(function () { a.reduceRight(function (s, v, i) {"
                                                            " k = i; if (i == 300) throw new Error('r'); return s; }); }),"
                                                            " k].join()",
                     "Error: r,300");
}

// Each element is read when its turn comes, whichever way the buffer was
// written meanwhile, also ahead of the element the callback was given.
void tst_TypedArrayCallbacks::writesDuringTheLoop_data()
{
    PostHost::addColumns();
    // The array starts with zeros, and seen collects the values as the callbacks got them, so any
    // value other than 0 comes from a write during the loop.
    const char* setUp = "var n = 1000; var a = new Int16Array(n); var seen = [];"
                        "function sum(list) { var s = 0; for (var i = 0; i < list.length; ++i) s += list[i]; return s; }";
    // Element i + 1 is set to i just before its turn, so the values are 0, 0, 1 and on up to 998,
    // whose sum is 498501. A loop that fetched elements ahead would add up old zeros.
    PostHost::addRow(setUp, "the next element by index", "a.forEach(function (v, i) { seen.push(v); if (i + 1 < n) a[i + 1] = i; });"
                                                          " sum(seen)",
                     "498501");
    // Byte 200 is the low byte of element 100. The write passes through another object, so a loop
    // cannot rely on being told by its own array. The sum 5 shows that no other element changed.
    PostHost::addRow(setUp, "an element ahead through another view",
                     "var b = new Uint8Array(a.buffer); a.forEach(function (v, i) { seen.push(v); if (i == 10) b[2 * 100] = 5; });"
                     " [seen[100], sum(seen)].join()",
                     "5,5");
    // The buffer is made first because DataView does not take the one a typed array made for
    // itself. Byte 100 is element 50, and true selects the order the typed array reads in.
    PostHost::addRow(setUp, "through a DataView", "var buffer = new ArrayBuffer(2 * n); var d = new DataView(buffer);"
                                                   " new Int16Array(buffer).map(function (v, i) { seen.push(v);"
                                                   " if (i == 3) d.setInt16(2 * 50, -9, true); }); [seen[50], sum(seen)].join()",
                     "-9,-9");
    // The fill happens in the first call and leaves out element 0, so 999 elements of 2 are seen.
    PostHost::addRow(setUp, "through fill", "a.filter(function (v, i) { seen.push(v); if (i == 0) a.fill(2, 1); });"
                                             " sum(seen)",
                     "1998");
    PostHost::addRow(setUp, "through set", "a.reduce(function (s, v, i) { seen.push(v); if (i == 1) a.set([7, 7], 8); }, 0);"
                                            " [seen[8], seen[9], sum(seen)].join()",
                     "7,7,14");
    // The walk begins at 999, so the twentieth value seen, seen[19], is element 980, which is n -
    // 20.
    PostHost::addRow(setUp, "behind the loop in reduceRight",
                     "a.reduceRight(function (s, v, i) { seen.push(v); if (i == n - 1) a[n - 20] = 4; }, 0); seen[19]",
                     "4");
    // A loop runs inside a callback of another over the same array. The outer one must find its
    // own position again and still see what the inner one wrote.
    PostHost::addRow(setUp, "in a nested loop over the same array",
                     "a.forEach(function (v, i) { seen.push(v); if (i == 0) a.forEach(function (w, j) { if (j == 0) a[5] = 3; }); });"
                     " seen[5]",
                     "3");
    // Each b[i] is 1 + i, which adds up to 1000 + 499500.
    PostHost::addRow(setUp, "writes to another array leave the loop alone",
                     "var b = new Int16Array(n); a.fill(1); a.forEach(function (v, i) { b[i] = v + i; }); sum(b)"
                     " == n + n * (n - 1) / 2",
                     "true");
}

// Whatever a callback is, and whatever a script did to the way functions
// are called, the callback gets its arguments straight.
void tst_TypedArrayCallbacks::callbacksOfAnyKind_data()
{
    PostHost::addColumns();
    // Every element is 1, so a sum equals the number of callbacks that got their value, and 600
    // elements make the loops take the long way.
    const char* setUp = "var n = 600; var a = new Uint8Array(n).fill(1);";
    // calls stays 0, so the loops do not go through the function a script has put in place of
    // call. The real one is put back before the result is joined.
    PostHost::addRow(setUp, "a replaced call", "var real = Function.prototype.call; var calls = 0;"
                                                " Function.prototype.call = function () { ++calls; return 99; };"
                                                " var s = 0; a.forEach(function (v) { s += v; }); var m = a.map(function (v) {"
                                                " return v + 1; }); Function.prototype.call = real; [s, m[599], calls].join()",
                     "600,2,0");
    // The replacement comes at index 100, in the middle of a running loop. Looking call up again
    // for a later element would raise the error 'no'.
    PostHost::addRow(setUp, "call replaced halfway", "var real = Function.prototype.call; var s = 0;"
                                                      " a.forEach(function (v, i) { s += v; if (i == 100) Function.prototype.call ="
                                                      " function () { throw new Error('no'); }; }); Function.prototype.call = real; s",
                     "600");
    // Other built-in functions that a loop might lean on are replaced as well. m[599] = -599 and
    // the 300 odd indices show that arguments and results still pass unchanged.
    PostHost::addRow(setUp, "a replaced apply and fromCharCode",
                     "var apply = Function.prototype.apply; var from = String.fromCharCode;"
                     " Function.prototype.apply = function () { return 'x'; }; String.fromCharCode = function () { return 'y'; };"
                     " var m = new Int32Array(n).map(function (v, i) { return -i; }); var f = a.filter(function (v, i) {"
                     " return i % 2; }); Function.prototype.apply = apply; String.fromCharCode = from;"
                     " [m[0], m[599], f.length].join()",
                     "0,-599,300");
    // An own property named call hides the inherited one. Since 5 cannot be called, a loop that
    // used it would fail at once.
    PostHost::addRow(setUp, "a callback with a call of its own",
                     "var f = function (s, v) { return s + v; }; f.call = 5; a.reduce(f, 0)", "600");
    // A callback that names this is called in another way than one that does not, so the replaced
    // call has to be tried with it as well. ok counts that each of the 600 calls had o as its
    // this.
    PostHost::addRow(setUp, "a replaced call and a callback that names this",
                     "var real = Function.prototype.call; var calls = 0;"
                     " Function.prototype.call = function () { ++calls; return 99; }; var o = {}; var ok = 0;"
                     " var m = a.map(function (v) { if (this === o) ++ok; return v + 1; }, o); Function.prototype.call = real;"
                     " [m[599], ok, calls].join()",
                     "2,600,0");
    PostHost::addRow(setUp, "call replaced halfway under a callback that names this",
                     "var real = Function.prototype.call; var s = 0; a.forEach(function (v, i) { if (this === globalThis) s += v;"
                     " if (i == 100) Function.prototype.call = function () { throw new Error('no'); }; });"
                     " Function.prototype.call = real; s",
                     "600");
    // A call with a wrong this would return -1 and reset the sum, so 600 needs every call to be
    // right.
    PostHost::addRow(setUp, "a callback that names this with a call of its own",
                     "var f = function (s, v) { return this === globalThis ? s + v : -1; }; f.call = 5; a.reduce(f, 0)", "600");
    // A native function has no script text from which its use of this or its arguments could be
    // read, so it must work without that.
    PostHost::addRow(setUp, "a native callback", "list(new Float64Array([-1, 2, -3]).map(Math.abs))", "1,2,3");
    // The same for the long way; the index and the array that come along must not disturb the
    // square root of the first argument.
    PostHost::addRow(setUp, "a long native callback", "new Float64Array(n).fill(200).map(Math.sqrt)[599] === Math.sqrt(200)", "true");
}

// Post engines keep their constructors; a plain engine lets a script
// replace one, which is how a builder meets a result that is no typed array.
void tst_TypedArrayCallbacks::resultsThatAreNoTypedArray_data()
{
    PostHost::addColumns();
    PostHost::addRow("of", "Int8Array.of(1)", "Error: of(): invalid object (__native__ missing)");
    PostHost::addRow("from", "Int8Array.from([1])", "Error: from(): invalid object (__native__ missing)");
    PostHost::addRow("map", "source.map(function () {})", "Error: map: failed to create result array");
    // The count 2 shows that filter makes its result after the callbacks, once it knows how many
    // elements to keep. The script catches the error itself, so the text lacks the "Error: " that
    // the test function puts before uncaught ones.
    PostHost::addRow("filter", "var n = 0; try { source.filter(function () { ++n; }); } catch (e) {"
                                 " e.message + ';' + n }",
                       "filter: failed to create result array;2");
    // slice gives undefined where the other methods raise an error.
    PostHost::addRow("slice", "String(source.slice(0))", "undefined");
}

// Does the work of compareRow() on an engine of its own; the rows use the variable source, which
// is set up here before their code runs.
void tst_TypedArrayCallbacks::resultsThatAreNoTypedArray()
{
    QFETCH(QString, code);
    QFETCH(QString, text);
    // A local engine leaves with the replaced constructor at the end of the row, so nothing of it
    // reaches m_post.
    QScriptEngine engine;
    installTypedArrays(&engine);
    // The order matters: source is made while Int8Array is still the real constructor, and real
    // keeps that one for its of and from. These are hung on the replacement, so that the rows can
    // still call them by name while a new Int8Array gives a plain {}.
    engine.evaluate(QStringLiteral("var source = new Int8Array(2); var real = Int8Array;"
                                   "Int8Array = function () { return {}; }; Int8Array.of = real.of;"
                                   "Int8Array.from = real.from;"));
    const QScriptValue result = engine.evaluate(code);
    // After an uncaught exception, evaluate() returns the error object. Its message gets a fixed
    // prefix, so that a script which returned the same words normally would not pass.
    const QString got = engine.hasUncaughtException()
                            ? QStringLiteral("Error: ") + result.property(QStringLiteral("message")).toString()
                            : result.toString();
    QCOMPARE(got, text);
}

// Short arrays take the native loop, long ones the steps: callbacks see
// no difference.
void tst_TypedArrayCallbacks::shortAndLongLoopsAlike_data()
{
    PostHost::addColumns();
    // Returns the this of the last call, for a method and a length that the row chooses.
    const char* thisOf = "function thisOf(method, length, self) { var t;"
                         " new Int8Array(length)[method](function () { t = this; }, self); return t; }";
    // The rows compare length 3 with length 100, one for each way of looping. They do not say what
    // this should be, just that both ways agree; two separately made objects around 5 or 's' would
    // not be equal under ===.
    const struct
    {
        const char* name;
        const char* code;
    } sameThis[] = {
        {"this, no thisArg", "thisOf('forEach', 3) === thisOf('forEach', 100)"},
        {"this, thisArg 5", "thisOf('forEach', 3, 5) === thisOf('forEach', 100, 5)"},
        {"this, thisArg text", "thisOf('map', 3, 's') === thisOf('map', 100, 's')"},
        {"this, thisArg null", "thisOf('filter', 3, null) === thisOf('filter', 100, null)"},
        {"this, thisArg undefined", "thisOf('forEach', 3, undefined) === thisOf('forEach', 100, undefined)"},
        {"this of reduce", "var t, u; new Int8Array(3).reduce(function () { t = this; }, 0);"
                           " new Int8Array(100).reduce(function () { u = this; }, 0); t === u"},
    };
    // The rows differ in name and code, and "true" is the right answer for all of them.
    for (const auto& row : sameThis)
        PostHost::addRow(thisOf, row.name, row.code, "true");
    // Reading the property call of the callback would already run the getter and count, even if
    // the value were not used. Both loops must therefore do without looking at it.
    PostHost::addRow("a getter of the callback's call is not run",
                     "var n = 0; var f = function () {}; f.__defineGetter__('call', function () { ++n;"
                     " return Function.prototype.call; }); new Int8Array(100).forEach(f); new Int8Array(100).map(f); n",
                     "0");
    // The same for callbacks that name this: 100 calls by forEach and 100 by map make 200, each
    // with the global object.
    PostHost::addRow("a getter of the call of a callback that names this is not run",
                     "var n = 0; var t = 0; var f = function () { if (this === globalThis) ++t; };"
                     " f.__defineGetter__('call', function () { ++n; return Function.prototype.call; });"
                     " new Int8Array(100).forEach(f); new Int8Array(100).map(f); [n, t].join()",
                     "0,200");
    // The callback cuts the only way to the view and collects: the loop
    // still walks it whole.
    const char* cutAndCollect = "function walkCut(length) { var ta = new Int32Array(length); ta.fill(3);"
                                " var o = Object.create(ta); ta = null; var r = 0; var n = 0;"
                                " o.forEach(function (v, i) { ++n; if (i == 0) { o.__proto__ = null;"
                                " for (var k = 0; k < 20; ++k) { gc(); new ArrayBuffer(4000); } } r += v; });"
                                " return [r, n].join(); }";
    // o merely inherits from the view, and the first callback cuts that link and runs the
    // collector 20 times. The buffers created in between may take over freed memory, so a view
    // that had been let go would likely give other numbers than 3 * 3 = 9.
    PostHost::addRow(cutAndCollect, "view kept in the native loop", "walkCut(3)", "9,3");
    // The long way has to hold on to the view by itself over all 1000 calls.
    PostHost::addRow(cutAndCollect, "view kept in the steps", "walkCut(1000)", "3000,1000");
}

// A long array calls a callback that names neither this nor eval as a
// plain function with the arguments it names: whatever a callback names or
// finds, it gets what a short array gives it.
void tst_TypedArrayCallbacks::callbacksSeeWhatTheyName_data()
{
    PostHost::addColumns();
    // The elements equal their indices here, which keeps the sums simple: 0 to 99 add up to 4950.
    const char* setUp = "var n = 100; var a = new Int32Array(n); for (var i = 0; i < n; ++i) a[i] = i;";
    // The callbacks name fewer parameters than they read through arguments, so passing just the
    // named ones would be too few. forEach and map must pass three and reduce four. A single wrong
    // call of reduce brings in -1e9, which no later element can make up for.
    PostHost::addRow(setUp, "every argument through arguments",
                     "var ok = 0; a.forEach(function (v) { if (arguments.length == 3 && arguments[1] === v"
                     " && arguments[2] === a) ++ok; }); var m = a.map(function () { return arguments[0] + arguments[1]; });"
                     " var r = a.reduce(function (s) { return arguments.length == 4 && arguments[3] === a ? s + arguments[1] : -1e9; }, 0);"
                     " [ok, m[99], r].join()",
                     "100,198,4950");
    // Index and array are passed as soon as they are named; t === a is counted for each of the 100
    // calls.
    PostHost::addRow(setUp, "the index and the array when named",
                     "var s = 0; var ok = 0; a.forEach(function (v, i, t) { s += i; if (t === a) ++ok; });"
                     " var f = a.filter(function (v, i) { return i % 10 == 0; }); [s, ok, list(f)].join(';')",
                     "4950;100;0,10,20,30,40,50,60,70,80,90");
    // A fourth parameter of forEach and a fifth of reduceRight find no argument and stay
    // undefined; 100 calls of each give 200.
    PostHost::addRow(setUp, "names beyond what is passed",
                     "var ok = 0; a.forEach(function (v, i, t, extra) { if (t === a && extra === undefined) ++ok; });"
                     " a.reduceRight(function (s, v, i, t, extra) { if (t === a && extra === undefined) ++ok; }, 0); ok",
                     "200");
    PostHost::addRow(setUp, "no argument named",
                     "var calls = 0; a.forEach(function () { ++calls; }); var m = a.map(function () { return 7; });"
                     " [calls, m[0], m[99]].join()",
                     "100,7,7");
    // The word is put together at run time, so a search of the callback's text for it finds
    // nothing. The mention of eval alone has to be enough to choose the careful way of calling.
    PostHost::addRow(setUp, "this through eval", "var ok = 0; a.forEach(function () { if (eval('th' + 'is') === globalThis) ++ok; }); ok",
                     "100");
    // The outer callback uses this just as an argument for an inner function, and it must still be
    // o.
    PostHost::addRow(setUp, "this in a nested function's text",
                     "var o = {}; var ok = 0; a.map(function () { var self = (function (that) { return that; })(this);"
                     " if (self === o) ++ok; }, o); ok",
                     "100");
    // Qt Script lets a regular expression be called like a function. The match of the element 1 is
    // a list holding '1', which converts to 1, in the short loop as in the long one.
    PostHost::addRow(setUp, "a callable that is no function",
                     "var r = /1/; [list(new Uint8Array(3).fill(1).map(r)), new Uint8Array(n).fill(1).map(r)[99]].join(';')",
                     "1,1,1;1");
}

// Arrays longer than the part the steps take at once: the parts meet
// without a gap, also where a write or a throw falls in a later one.
void tst_TypedArrayCallbacks::severalChunks_data()
{
    PostHost::addColumns();
    // The same elements and helper as for the long arrays, but with 2500 of them, so that the
    // steps have to go on to further parts.
    const char* setUp = "var n = 2500; var a = new Int32Array(n); for (var i = 0; i < n; ++i) a[i] = i * 3 - 7;"
                        "function walk(step) { var s = []; for (var i = 0; i < n; ++i) s.push(step(i)); return s.join(); }";
    PostHost::addRow(setUp, "forEach", "var seen = []; a.forEach(function (v, i, t) { seen.push(v + '@' + i + (t === a)); });"
                                        " seen.join() == walk(function (i) { return (i * 3 - 7) + '@' + i + true; })",
                     "true");
    PostHost::addRow(setUp, "map", "list(a.map(function (v, i) { return v * 2 + i; })) =="
                                    " walk(function (i) { return (i * 3 - 7) * 2 + i; })",
                     "true");
    // The added 256 * 10 keeps the left side of % from going negative for small i: for 0 it is
    // 2260 % 256 = 212, which is also what -300 becomes in a byte.
    PostHost::addRow(setUp, "map of bytes", "list(new Uint8Array(n).map(function (v, i) { return i - 300; })) =="
                                             " walk(function (i) { return (i - 300 + 256 * 10) % 256; })",
                     "true");
    // Quarters are exact in a double, so the elements can be compared as text: 1025 / 4 = 256.25.
    PostHost::addRow(setUp, "map of doubles", "var f = new Float64Array(n).map(function (v, i) { return i / 4; });"
                                               " [f[0], f[1025], f[2499]].join()",
                     "0,256.25,624.75");
    // The last index kept is 2495, so 357 elements have to be gathered across the parts without
    // one lost or doubled.
    PostHost::addRow(setUp, "filter", "list(a.filter(function (v, i) { return i % 7 == 3; })) =="
                                       " walk(function (i) { return i * 7 + 3 < n ? (i * 7 + 3) * 3 - 7 : ''; })"
                                       ".replace(/,+$/, '')",
                     "true");
    // The weight i % 5 makes the sum depend on the index as well. The expected number is written
    // out as one long addition and evaluated, so it does not rest on reduce.
    PostHost::addRow(setUp, "reduce", "a.reduce(function (s, v, i) { return s + v * (i % 5); }, 0) =="
                                       " eval(walk(function (i) { return (i * 3 - 7) * (i % 5); }).replace(/,/g, '+'))",
                     "true");
    // With an initial value the first index is 2499, so last begins at n. Checking v against the
    // index also finds a part that delivers the right indices with the elements of another.
    PostHost::addRow(setUp, "reduceRight", "var last = n; var ok = true; a.reduceRight(function (s, v, i) {"
                                            " ok = ok && i == last - 1 && v == i * 3 - 7; last = i; return s; }, 0); [ok, last].join()",
                     "true,0");
    // The write at index 1500 reaches ahead to 2000. Element 1999 keeps 1999 * 3 - 7 = 5990, and
    // 2000 shows 1 instead of 5993.
    PostHost::addRow(setUp, "a write into a later part", "var seen = []; a.forEach(function (v, i) { seen.push(v);"
                                                          " if (i == 1500) a[2000] = 1; }); [seen[1999], seen[2000], seen.length].join()",
                     "5990,1,2500");
    // The index has to be 2100 exactly: a throw in a later part ends the whole walk and not just
    // that part.
    PostHost::addRow(setUp, "a throw in a later part", "var k = 0; [error(function () { a.map(function (v, i) { k = i;"
                                                        " if (i == 2100) throw new Error('late'); return v; }); }), k].join()",
                     "Error: late,2100");
}

VORN_POST_TEST_MAIN(tst_TypedArrayCallbacks)
#include "tst_typedarraycallbacks.moc"
