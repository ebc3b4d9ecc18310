/*
 * Runs scripts that call the methods of typed arrays and compares the resulting text with the
 * table rows. The slots ending in _data prepare the rows, and the inline tests only pass the
 * current one to PostHost::compareRow. The rows cover three questions: how bounds and values are
 * converted before elements are written or moved, how strictly a search compares, and what an
 * iterator keeps between calls of next. The final test has no table, because it must run the
 * garbage collector from C++ between two scripts. Each row gets a newly started post, so a script
 * may set a global Symbol without affecting the others.
 */
#include <QtTest>

#include "posthost.h"

// fill, copyWithin, reverse, indexOf, includes and the element text, and
// the iterators of keys, values and entries.
class tst_TypedArrayMethods : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        setLogThreshold(0);
        QVERIFY(m_post.startScriptPost(QStringLiteral("typed"), PostHost::kScriptHelpers));
    }
    void cleanup() { m_post.stop(); }
    void fill_data();
    void fill() { m_post.compareRow(); }
    void moves_data();
    void moves() { m_post.compareRow(); }
    void search_data();
    void search() { m_post.compareRow(); }
    void searchUnconverted_data();
    void searchUnconverted() { m_post.compareRow(); }
    void fillBounds_data();
    void fillBounds() { m_post.compareRow(); }
    void text_data();
    void text() { m_post.compareRow(); }
    void iterators_data();
    void iterators() { m_post.compareRow(); }
    void iteratorOfACollectedArrayEnds();

private:
    PostHost m_post;
};

// Rows here check the range that fill writes and the conversion of its value.
void tst_TypedArrayMethods::fill_data()
{
    PostHost::addColumns();
    PostHost::addRow("all", "list(new Int8Array(4).fill(7))", "7,7,7,7");
    // A negative bound counts from the end: -1 in an array of 4 is index 3. A start behind the
    // end, as in 3 to 1, writes nothing.
    PostHost::addRow("from the end", "list(new Int8Array(4).fill(7, -1))", "0,0,0,7");
    PostHost::addRow("a range", "list(new Int8Array(4).fill(7, 1, 3))", "0,7,7,0");
    PostHost::addRow("an empty range", "list(new Int8Array(4).fill(7, 3, 1))", "0,0,0,0");
    PostHost::addRow("undefined end", "list(new Int8Array(3).fill(7, 1, undefined))", "0,7,7");
    // The value is narrowed as in an index write: 300 - 256 = 44, -1 + 256 = 255, NaN becomes 0
    // and 1.9 becomes 1.
    PostHost::addRow("narrows", "[list(new Uint8Array(1).fill(300)), list(new Uint8Array(1).fill(-1)),"
                                  " list(new Int32Array(1).fill(NaN)), list(new Uint32Array(1).fill(NaN)),"
                                  " list(new Int16Array(1).fill(NaN)), list(new Int8Array(1).fill(1.9))].join()",
                       "44,255,0,0,0,1");
    PostHost::addRow("BigInt64", "list(new BigInt64Array(1).fill('12n')) + ';' + list(new BigInt64Array(1).fill(true))",
                       "12;0");
    PostHost::addRow("returns the array", "var a = new Int8Array(2); a.fill(1) === a", "true");
    // An empty array returns before the value is converted, so valueOf does not run and n stays 0.
    PostHost::addRow("empty converts nothing",
                       "var n = 0; var a = new Int8Array(0); (a.fill({valueOf: function () { ++n; }}) === a) + ',' + n",
                       "true,0");
    // The view starts at byte 1, so byte 0 keeps its 0 while the other view of the buffer sees the
    // 9.
    PostHost::addRow("writes reach other views",
                       "var b = new ArrayBuffer(2); new Uint8Array(b, 1).fill(9); list(new Uint8Array(b))", "0,9");
}

// Rows here move elements within the array. Both methods change the array in place and return it.
void tst_TypedArrayMethods::moves_data()
{
    PostHost::addColumns();
    const char* setUp = "var a = new Int8Array([1, 2, 3, 4, 5]); ";
    // Elements 3 and 4, the values 4 and 5, go to the front. The rest keeps its values, the source
    // included.
    PostHost::addRow(setUp, "copyWithin forward", "list(a.copyWithin(0, 3))", "4,5,3,4,5");
    // Source and target overlap by one place. A plain forward copy would carry the first 1 through
    // the whole array, so the move has to act as if the source were read first. The fifth element
    // has no room and is dropped.
    PostHost::addRow(setUp, "copyWithin overlapping", "list(a.copyWithin(1, 0))", "1,1,2,3,4");
    // -2 is index 3, so the values 1 and 2 from the range 0 to 2 land on the last two places.
    PostHost::addRow(setUp, "copyWithin from the end", "list(a.copyWithin(-2, 0, 2))", "1,2,3,1,2");
    PostHost::addRow(setUp, "copyWithin empty range", "list(a.copyWithin(0, 3, 1))", "1,2,3,4,5");
    PostHost::addRow(setUp, "copyWithin returns the array", "a.copyWithin(0, 1) === a", "true");
    PostHost::addRow(setUp, "reverse odd", "list(new Int8Array([1, 2, 3]).reverse())", "3,2,1");
    PostHost::addRow(setUp, "reverse even", "list(new Int8Array([1, 2, 3, 4]).reverse())", "4,3,2,1");
    PostHost::addRow(setUp, "reverse one", "var b = new Int8Array([1]); (b.reverse() === b) + ',' + list(b)", "true,1");
    PostHost::addRow(setUp, "reverse 64-bit", "list(BigInt64Array.of(1, BigInt.MIN).reverse())", "-9223372036854775808,1");
    // Called on an object that is no typed array, the method gives undefined and throws no error.
    PostHost::addRow(setUp, "no typed array", "String(Int8Array.prototype.reverse.call({}))", "undefined");
}

void tst_TypedArrayMethods::search_data()
{
    PostHost::addColumns();
    PostHost::addRow("-0 equals 0", "new Float64Array([-0]).indexOf(0)", "0");
    PostHost::addRow("negative start", "new Int8Array([5, 0, 0, 5, 5]).indexOf(5, -2)", "3");
    // The fraction still counts when the start is worked out: 4 - 1.5 = 2.5, which drops to 2.
    // Truncating -1.5 to -1 first would start at 3.
    PostHost::addRow("negative start before truncation", "new Int8Array([1, 1, 1, 1]).indexOf(1, -1.5)", "2");
    PostHost::addRow("start past the end", "new Int8Array([5, 5, 5, 5, 5]).indexOf(5, 10)", "-1");
    // A 64-bit element equals a BigInt, a BigUint or a plain number of the same value. A boolean
    // matches nothing, although 5 and 7 would not equal 1 in any case.
    PostHost::addRow("64-bit values",
                       "var a = BigInt64Array.of(7, 5); [a.indexOf(BigInt(5)), a.indexOf(BigUint(5)), a.indexOf(5),"
                       " a.indexOf(true), a.includes(7)].join()",
                       "1,1,1,-1,true");
    // On other objects the search ends as if nothing had been found, without an error.
    PostHost::addRow("no typed array",
                       "Int8Array.prototype.indexOf.call({}, 0) + ',' + Int8Array.prototype.includes.call({}, 0)",
                       "-1,false");
}

// indexOf and includes look for the value itself: nothing is converted to
// the element type first, and includes alone finds NaN.
void tst_TypedArrayMethods::searchUnconverted_data()
{
    PostHost::addColumns();
    PostHost::addRow("text finds no number",
                       "var a = new Int8Array([42]); a.indexOf('42') + ',' + a.includes('42')", "-1,false");
    // A missing argument is undefined, which would become 0 on conversion and then be found in
    // both arrays.
    PostHost::addRow("no argument finds no 0", "new Uint8Array([5, 0]).indexOf() + ',' + new Uint8Array([0]).includes()",
                       "-1,false");
    PostHost::addRow("booleans and null", "var a = new Int8Array([0, 1]); [a.indexOf(true), a.indexOf(null),"
                       " a.indexOf(false)].join()", "-1,-1,-1");
    PostHost::addRow("a fraction finds no integer", "new Int8Array([1]).indexOf(1.5)", "-1");
    PostHost::addRow("a Number object", "new Int8Array([1]).indexOf(new Number(1))", "-1");
    // Stored as Int8, 255 would be -1, and stored as Uint8, 256 would be 0. Either would give a
    // false match.
    PostHost::addRow("no wrapped value",
                       "new Int8Array([-1]).indexOf(255) + ',' + new Uint8Array([0]).indexOf(256)", "-1,-1");
    // On some processors a direct cast of a number beyond the Int32 range gives -2147483648, the
    // very element stored here.
    PostHost::addRow("no Int32 value past its range", "new Int32Array([-2147483648]).indexOf(3000000000)", "-1");
    // The element reads as 0.10000000149011612 and so differs from the double 0.1, while 0.5 is
    // exact in both precisions.
    PostHost::addRow("single precision", "new Float32Array([0.1]).indexOf(0.1) + ',' +"
                       " new Float32Array([0.5]).indexOf(0.5)", "-1,0");
    PostHost::addRow("includes finds NaN", "var a = new Float64Array([1, NaN]); a.indexOf(NaN) + ',' + a.includes(NaN)"
                       " + ',' + new Float32Array([NaN]).includes(NaN)", "-1,true,true");
    // The NaN sits at index 1, and a start of 2 is already the end of the array.
    PostHost::addRow("includes NaN from a start", "new Float32Array([1, NaN]).includes(NaN, 2)", "false");
    // NaN would be stored as 0 in an integer array, so a converted search would find the 0.
    PostHost::addRow("no NaN in integers", "new Int8Array([0]).includes(NaN)", "false");
    PostHost::addRow("64-bit text finds nothing", "BigInt64Array.of(5).indexOf('5n') + ',' +"
                       " BigUint64Array.of(5).includes('5')", "-1,false");
    // Each value would match after conversion: 1.5 drops to 1, -0.5 drops to 0 and -1 wraps to
    // BigUint.MAX.
    PostHost::addRow("64-bit fractions and out of range",
                       "[BigInt64Array.of(1).indexOf(1.5), BigUint64Array.of(0).indexOf(-0.5),"
                       " BigUint64Array.of(BigUint.MAX).indexOf(-1)].join()", "-1,-1,-1");
}

// Bounds of fill beyond the 32-bit range are clamped to the length, as
// any other bound.
void tst_TypedArrayMethods::fillBounds_data()
{
    PostHost::addColumns();
    PostHost::addRow("start 1e10 fills nothing", "list(new Int8Array(2).fill(7, 1e10))", "0,0");
    PostHost::addRow("end 1e10 fills to the end", "list(new Int8Array(2).fill(7, 0, 1e10))", "7,7");
    // -1e10 + 4 is still far below 0, so the start is held at 0 and the whole array is filled.
    PostHost::addRow("start -1e10 fills from 0", "list(new Int8Array(4).fill(7, -1e10))", "7,7,7,7");
    // Cut to 32 bits the start would be 1, and the last two elements would be filled.
    PostHost::addRow("start 2^32 + 1 does not wrap to 1", "list(new Int8Array(3).fill(7, 4294967297))", "0,0,0");
    PostHost::addRow("start NaN is 0", "list(new Int8Array(2).fill(7, NaN))", "7,7");
    // The end -1 becomes 4 - 1 = 3 and is not included, so indexes 1 and 2 are filled.
    PostHost::addRow("end before the end", "list(new Int8Array(4).fill(7, 1, -1))", "0,7,7,0");
    PostHost::addRow("-Infinity to Infinity", "list(new Int8Array(3).fill(7, -Infinity, Infinity))", "7,7,7");
    PostHost::addRow("Infinity to -Infinity", "list(new Int8Array(3).fill(7, Infinity, -Infinity))", "0,0,0");
}

// The generic toString is borrowed from TypedArray.prototype because the concrete types answer
// with their own.
void tst_TypedArrayMethods::text_data()
{
    PostHost::addColumns();
    PostHost::addRow("signed", "TypedArray.prototype.toString.call(Int16Array.of(-1, 2))", "-1,2");
    PostHost::addRow("unsigned", "TypedArray.prototype.toString.call(Uint16Array.of(-1, 2))", "65535,2");
    // Floats are written with six significant digits, so 1234567 turns into 1.23457e+06 and a text
    // is not enough to restore the value. This also hides the extra digits of a Float32 0.1 in the
    // next row.
    PostHost::addRow("six digits", "TypedArray.prototype.toString.call(Float64Array.of(1 / 3, 1234567))",
                       "0.333333,1.23457e+06");
    PostHost::addRow("float", "TypedArray.prototype.toString.call(Float32Array.of(0.1))", "0.1");
    PostHost::addRow("BigUint64", "TypedArray.prototype.toString.call(BigUint64Array.of(BigUint.MAX))",
                       "18446744073709551615");
    PostHost::addRow("empty", "TypedArray.prototype.toString.call(new Int8Array(0))", "");
    PostHost::addRow("no typed array", "String(TypedArray.prototype.toString.call({}))", "undefined");
}

void tst_TypedArrayMethods::iterators_data()
{
    PostHost::addColumns();
    // Calls next until done and joins the values. The value that comes with done is left out, and
    // an entry shows as index,value because String() joins the pair.
    const char* walk = "function walk(it) { var out = []; for (var r = it.next(); !r.done; r = it.next())"
                       " out.push(String(r.value)); return out.join(';'); } ";
    PostHost::addRow(walk, "values", "walk(Int8Array.of(-1, 5).values())", "-1;5");
    PostHost::addRow(walk, "keys", "walk(Int8Array.of(-1, 5).keys())", "0;1");
    PostHost::addRow(walk, "entries", "walk(Int8Array.of(-1, 5).entries())", "0,-1;1,5");
    PostHost::addRow(walk, "empty", "var r = new Int8Array(0).values().next(); r.done + ',' + r.value", "true,undefined");
    PostHost::addRow(walk, "unsigned", "walk(Uint32Array.of(4294967295).values())", "4294967295");
    PostHost::addRow(walk, "widened float", "walk(Float32Array.of(0.1).values())", "0.10000000149011612");
    // Keys are plain numbers for 64-bit arrays too. Only the values take the BigInt or BigUint
    // form.
    PostHost::addRow(walk, "64-bit values", "var v = BigInt64Array.of(1).values().next().value; var k = BigUint64Array.of(1).keys().next()"
                         ".value; BigInt.isBigInt(v) + ',' + typeof k + ',' + BigInt.isBigUint(BigUint64Array.of(1)"
                         ".values().next().value)",
        "true,number,true");
    // The iterator reads the element when next is called and holds no copy of the array, so a
    // write between two calls is seen.
    PostHost::addRow(walk, "later writes are seen", "var a = new Int8Array(2); var it = a.values(); it.next(); a[1] = 9; it.next().value",
        "9");
    PostHost::addRow(walk, "the end stays", "var it = new Int8Array(1).keys(); it.next(); it.next(); var r = it.next(); r.done", "true");
    PostHost::addRow(walk, "no typed array", "String(Int8Array.prototype.keys.call({}))", "undefined");
    // Called without its iterator, next reports the end and moves nothing: the iterator still
    // gives 0 afterwards.
    PostHost::addRow(walk, "next on its own", "var it = new Int8Array(2).keys(); var next = it.next; next().done + ',' + it.next().value",
        "true,0");
    // The next of an Int8Array iterator does not accept the state of a Uint8Array iterator. It
    // reports the end, and both iterators still start at 0.
    PostHost::addRow(walk, "next of another type", "var a = new Int8Array(2).keys(); var b = new Uint8Array(2).keys();"
                                " a.next.call(b).done + ',' + b.next().value + ',' + a.next().value",
        "true,0,0");
    // o finds the state of it through the prototype chain, so o.next() uses up key 0 and it goes
    // on with 1.
    PostHost::addRow(walk, "next through a prototype", "var it = new Int8Array(2).keys(); var o = Object.create(it); o.next(); it.next().value",
        "1");
    PostHost::addRow(walk, "own properties without Symbol",
        "var it = new Int8Array(1).values(); var k = []; for (var n in it) k.push(n); k.join()", "__iterator_state__,next");
    // Symbol is looked up when the iterator is made, so it is set first here. The hook is next
    // itself under another name: calling it gives the first result and not an iterator.
    PostHost::addRow(walk, "Symbol.iterator hook",
        "Symbol = {iterator: '@@iterator'}; var it = Int8Array.of(4).values(); (it['@@iterator'] === it.next) + ',' +"
        " it['@@iterator']().value",
        "true,4");
    PostHost::addRow(walk, "Symbol without iterator", "Symbol = {}; var k = []; for (var n in new Int8Array(1).values()) k.push(n); k.join()",
        "__iterator_state__,next");
    // An undefined iterator is still used as a property name, in its text form "undefined". If the
    // property is absent, as in the row above, no hook is added.
    PostHost::addRow(walk, "Symbol with an undefined iterator", "Symbol = {iterator: undefined}; typeof new Int8Array(1).keys().undefined",
        "function");
    // The position lives in __iterator_state__, which a script can delete. next then reports the
    // end in place of an error.
    PostHost::addRow(walk, "a lost state ends", "var it = new Int8Array(2).keys(); delete it.__iterator_state__; it.next().done", "true");
}

// An iterator must not keep its array alive, and has to notice when the array is gone instead of
// reading its elements.
void tst_TypedArrayMethods::iteratorOfACollectedArrayEnds()
{
    // The array is local to the function, so after the return the iterator is all that is left of
    // it. it and first are globals and remain for the script that runs after the collection.
    m_post.run(QStringLiteral("var it = (function () { var a = new Int8Array(2); a[0] = 1; return a.values(); })();"
                              "var first = it.next().value;"));
    // The test relies on the array being gone after these passes. Running the collector more than
    // once leaves less to the timing of a single pass.
    for (int i = 0; i < 3; ++i)
        m_post.engine()->collectGarbage();
    // One of the two elements has not been visited yet, so done is true because the array has gone
    // and not because the end was reached. The second call shows that the iterator stays finished.
    QCOMPARE(m_post.text(QStringLiteral("first + ',' + it.next().done + ',' + it.next().done")),
             QStringLiteral("1,true,true"));
}

VORN_POST_TEST_MAIN(tst_TypedArrayMethods)
#include "tst_typedarraymethods.moc"
