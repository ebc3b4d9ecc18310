/*
 * Checks ArrayBuffer both from scripts and as a plain C++ object. The script checks are rows of
 * code and expected text, run in a script post that init() starts and cleanup() stops; the C++
 * checks build buffers directly and compare their bytes. Two tests join the sides: one hands a
 * native SharedArrayBuffer to scripts, the other forces pending deletions between two scripts to
 * show that the objects survive.
 */
#include <QtTest>

#include "arraybuffer.h"
#include "posthost.h"
#include "sharedarraybuffer.h"
#include "typedarray.h"

// Byte stores: the global "ArrayBuffer", their sharing and their refusal of
// allocations that cannot be had.
class tst_ArrayBuffer : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs init() and cleanup() around each data row as well, so the post is started anew
    // for each row.
    void init()
    {
        setLogThreshold(0);
        QVERIFY(m_post.startScriptPost(QStringLiteral("typed"), PostHost::kScriptHelpers));
    }
    void cleanup() { m_post.stop(); }
    void scripts_data();
    void scripts();
    void lengths_data();
    void lengths() { m_post.compareRow(); }
    void aCopyKeepsTheBytesOfBeforeAWrite();
    void aBufferOverAHandleSharesItsBytes();
    void failedAllocationIsNoBuffer();
    void sharedBufferIsABuffer();
    void deleteLaterLeavesTheObjects_data();
    void deleteLaterLeavesTheObjects();

private:
    PostHost m_post;
};

void tst_ArrayBuffer::scripts_data()
{
    PostHost::addColumns();
    QTest::newRow("no argument") << "new ArrayBuffer().byteLength" << "0";
    QTest::newRow("eight bytes") << "new ArrayBuffer(8).byteLength" << "8";
    QTest::newRow("zero bytes") << "list(new Uint8Array(new ArrayBuffer(4)))" << "0,0,0,0";
    QTest::newRow("plain call") << "var b = ArrayBuffer(3); b.byteLength + ',' + (b.__native__ === b)" << "3,true";
    QTest::newRow("fraction") << "new ArrayBuffer(2.9).byteLength" << "2";
    QTest::newRow("numeric text") << "new ArrayBuffer('16').byteLength" << "16";
    QTest::newRow("other text") << "new ArrayBuffer('abc').byteLength" << "0";
    // In non-strict code the write and the delete fail silently; the loop then shows that for-in
    // does not list the name.
    QTest::newRow("native is fixed and hidden")
        << "var b = new ArrayBuffer(1); b.__native__ = 1; delete b.__native__; var k = [];"
           "for (var n in b) k.push(n); (b.__native__ === b) + ',' + (k.indexOf('__native__') < 0)"
        << "true,true";
    QTest::newRow("byteLength is read-only") << "var b = new ArrayBuffer(4); b.byteLength = 9; b.byteLength" << "4";
    QTest::newRow("no instance of its global") << "new ArrayBuffer(1) instanceof ArrayBuffer" << "false";
    QTest::newRow("a typed array's own buffer is one") << "new Int8Array(4).buffer instanceof ArrayBuffer" << "true";
    QTest::newRow("no SharedArrayBuffer global") << "typeof SharedArrayBuffer" << "undefined";
    QTest::newRow("views share the bytes")
        << "var b = new ArrayBuffer(4); var x = new Uint8Array(b); var y = new Uint8Array(b); x[1] = 7; y[1]" << "7";
    // 2^31 - 1 passes the length check, which refuses 2^31 with a RangeError, and fails only at
    // the allocation, hence the plain Error.
    QTest::newRow("failed allocation") << "error(function () { new ArrayBuffer(2147483647); })"
                                       << "Error: ArrayBuffer: out of memory";
}

void tst_ArrayBuffer::scripts()
{
    m_post.compareRow();
}

// A length is an integer that does not wrap: one no byte array holds is
// refused, never taken as another length.
void tst_ArrayBuffer::lengths_data()
{
    PostHost::addColumns();
    const char* refused = "RangeError: ArrayBuffer: invalid length";
    QTest::newRow("-1") << "error(function () { new ArrayBuffer(-1); })" << refused;
    QTest::newRow("-Infinity") << "error(function () { new ArrayBuffer(-Infinity); })" << refused;
    QTest::newRow("2^31") << "error(function () { new ArrayBuffer(2147483648); })" << refused;
    // Cut to 32 bits this length would become 1, and the 7 PiB below, a multiple of 2^32, would
    // become 0.
    QTest::newRow("2^32 + 1") << "error(function () { new ArrayBuffer(4294967297); })" << refused;
    QTest::newRow("7 PiB") << "error(function () { new ArrayBuffer(7 * Math.pow(2, 50)); })" << refused;
    QTest::newRow("Infinity") << "error(function () { new ArrayBuffer(Infinity); })" << refused;
    // The fraction is dropped first, so -0.5 counts as 0 while -1 is refused.
    QTest::newRow("a fraction above -1 is 0") << "new ArrayBuffer(-0.5).byteLength" << "0";
    QTest::newRow("NaN is 0") << "new ArrayBuffer(NaN).byteLength" << "0";
    QTest::newRow("undefined is 0") << "new ArrayBuffer(undefined).byteLength" << "0";
    QTest::newRow("numeric text") << "new ArrayBuffer(' 3 ').byteLength" << "3";
}

void tst_ArrayBuffer::aCopyKeepsTheBytesOfBeforeAWrite()
{
    ArrayBuffer buffer(4);
    // QByteArray copies share their data until one is written, so this copy stays zero only if the
    // view's write detaches the buffer's array first.
    const QByteArray before = *buffer.data();
    TypedArray<quint8> view(&buffer, QScriptValue(), 1, 3);
    // Index 1 of a view that starts at byte 1 is byte 2 of the buffer.
    view.setAt(1, 0xAB);
    QCOMPARE(before, QByteArray(4, '\0'));
    QCOMPARE(*buffer.data(), QByteArray::fromHex("0000ab00"));
    QCOMPARE(view.at(1), quint8(0xAB));
}

void tst_ArrayBuffer::aBufferOverAHandleSharesItsBytes()
{
    ArrayBuffer first(4);
    ArrayBuffer second(first.sharedStorage());
    // Comparing the pointers proves one shared store; equal contents would also pass for a copy.
    QCOMPARE(second.data(), first.data());
    QCOMPARE(ArrayBuffer(2147483648u).byteLength(), 0u);
}

void tst_ArrayBuffer::failedAllocationIsNoBuffer()
{
    // Failure is a null pointer, not a buffer of length 0; on success the caller owns the result.
    QVERIFY(!ArrayBuffer::allocate(ArrayBuffer::maxByteLength));
    std::unique_ptr<ArrayBuffer> small(ArrayBuffer::allocate(16));
    QVERIFY(small);
    QCOMPARE(small->byteLength(), 16u);
}

void tst_ArrayBuffer::sharedBufferIsABuffer()
{
    auto* shared = new SharedArrayBuffer(6);
    QCOMPARE(shared->metaObject()->className(), "SharedArrayBuffer");
    QCOMPARE(shared->byteLength(), 6u);
    QCOMPARE(*shared->data(), QByteArray(6, '\0'));
    QScriptEngine* engine = m_post.engine();
    // Script ownership hands the object to the engine's collector, so the test must not delete it.
    engine->globalObject().setProperty(QStringLiteral("shared"),
                                       engine->newQObject(shared, QScriptEngine::ScriptOwnership));
    QCOMPARE(m_post.text(QStringLiteral("var a = new Uint16Array(shared, 2); a[0] = 258; a.length + ',' + a.byteOffset")),
             QStringLiteral("2,2"));
    // The view starts at byte 2, and 258 is 0x0102, stored low byte first on a little-endian
    // machine.
    QCOMPARE(*shared->data(), QByteArray::fromHex("000002010000"));
    // dataViewCtor looks for the buffer under "__native__", a property this bare wrapper was never
    // given, so it finds none.
    QCOMPARE(m_post.text(QStringLiteral("error(function () { new DataView(shared); })")),
             QStringLiteral("Error: DataView: invalid ArrayBuffer"));
}

// The wrappers show QObject's deleteLater(); the engine alone ends these
// objects, since views, classes and iterators point at them unguarded.
void tst_ArrayBuffer::deleteLaterLeavesTheObjects_data()
{
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("text");
    // s is read before fill(3), so it keeps the 7; map then gives 3 + 1, and 1000 elements of four
    // bytes make 4000.
    QTest::newRow("a typed array's buffer") << "var a = new Int32Array(1000); a.buffer.deleteLater();"
                                            << "a[5] = 7; var s = a[5]; a.fill(3); [s, a.map(function (x) { return x + 1; })[2],"
                                               " a.buffer.byteLength].join()"
                                            << "7,4,4000";
    QTest::newRow("a buffer of the global") << "var b = new ArrayBuffer(8); var v = new Uint8Array(b); b.deleteLater();"
                                            << "v[7] = 9; [v[7], b.byteLength].join()" << "9,8";
    QTest::newRow("a typed array's view") << "var t = new Int8Array(4); t.__native__.deleteLater();"
                                          << "t[0] = 3; [t[0], list(t.subarray(0, 1))].join()" << "3,3";
    QTest::newRow("a DataView") << "var d = new DataView(new ArrayBuffer(8)); d.deleteLater();"
                                << "d.setInt32(0, 5); [d.getInt32(0), d.byteLength].join()" << "5,8";
    QTest::newRow("an iterator's state") << "var it = new Int8Array([4, 5]).values(); it.__iterator_state__.deleteLater();"
                                         << "[it.next().value, it.next().value].join()" << "4,5";
}

void tst_ArrayBuffer::deleteLaterLeavesTheObjects()
{
    QFETCH(QString, setUp);
    QFETCH(QString, code);
    QFETCH(QString, text);
    m_post.run(setUp);
    // deleteLater() only posts an event, so it has to be delivered here; otherwise the code would
    // run before any deletion was due and prove nothing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(m_post.text(code), text);
}

// A Q_OBJECT class declared in a .cpp file needs the .moc include that follows the main macro.
VORN_POST_TEST_MAIN(tst_ArrayBuffer)
#include "tst_arraybuffer.moc"
