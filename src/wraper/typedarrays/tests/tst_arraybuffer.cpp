/*
 * Checks the byte store from both sides: through scripts run in a post's engine, and directly on
 * the C++ classes. The script cases are a table of code and expected text, run one row at a time
 * by scripts(). The C++ cases cover what scripts cannot observe, such as copies of the byte array
 * and null from a failed allocation.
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
    // Qt Test runs init and cleanup around each data row too, so variables such as b in one row do
    // not reach the next.
    void init()
    {
        setLogThreshold(0);
        QVERIFY(m_post.startScriptPost(QStringLiteral("typed"), PostHost::kScriptHelpers));
    }
    void cleanup() { m_post.stop(); }
    void scripts_data();
    void scripts();
    void aCopyKeepsTheBytesOfBeforeAWrite();
    void aBufferOverAHandleSharesItsBytes();
    void failedAllocationIsNoBuffer();
    void sharedBufferIsABuffer();

private:
    PostHost m_post;
};

void tst_ArrayBuffer::scripts_data()
{
    PostHost::addColumns();
    QTest::newRow("no argument") << "new ArrayBuffer().byteLength" << "0";
    QTest::newRow("eight bytes") << "new ArrayBuffer(8).byteLength" << "8";
    QTest::newRow("zero bytes") << "list(new Uint8Array(new ArrayBuffer(4)))" << "0,0,0,0";
    // Called without new, the constructor still returns a wrapper, and that wrapper's native
    // property is the wrapper itself.
    QTest::newRow("plain call") << "var b = ArrayBuffer(3); b.byteLength + ',' + (b.__native__ === b)" << "3,true";
    QTest::newRow("fraction") << "new ArrayBuffer(2.9).byteLength" << "2";
    QTest::newRow("numeric text") << "new ArrayBuffer('16').byteLength" << "16";
    // The text converts to NaN, which toUInt32 turns into 0.
    QTest::newRow("other text") << "new ArrayBuffer('abc').byteLength" << "0";
    // -1 becomes 4294967295 as an unsigned length, which is negative as an int, so newStorage
    // makes it 0.
    QTest::newRow("negative is no size") << "new ArrayBuffer(-1).byteLength" << "0";
    // 4294967297 is 2^32 + 1, so 1 byte is left after the wrap.
    QTest::newRow("wraps modulo 2^32") << "new ArrayBuffer(4294967297).byteLength" << "1";
    // Assigning and deleting must both leave the property as it was, and the for-in loop must not
    // list it.
    QTest::newRow("native is fixed and hidden")
        << "var b = new ArrayBuffer(1); b.__native__ = 1; delete b.__native__; var k = [];"
           "for (var n in b) k.push(n); (b.__native__ === b) + ',' + (k.indexOf('__native__') < 0)"
        << "true,true";
    QTest::newRow("byteLength is read-only") << "var b = new ArrayBuffer(4); b.byteLength = 9; b.byteLength" << "4";
    // The constructor returns a QObject wrapper of its own instead of the object that new
    // prepared, so the result lacks the constructor's prototype.
    QTest::newRow("no instance of its global") << "new ArrayBuffer(1) instanceof ArrayBuffer" << "false";
    QTest::newRow("a typed array's own buffer is one") << "new Int8Array(4).buffer instanceof ArrayBuffer" << "true";
    QTest::newRow("no SharedArrayBuffer global") << "typeof SharedArrayBuffer" << "undefined";
    QTest::newRow("views share the bytes")
        << "var b = new ArrayBuffer(4); var x = new Uint8Array(b); var y = new Uint8Array(b); x[1] = 7; y[1]" << "7";
    // 2147483647 is the largest int, so newStorage does not turn it into 0; the request reaches
    // the allocator and its failure must come back as a script error.
    QTest::newRow("failed allocation") << "error(function () { new ArrayBuffer(2147483647); })"
                                       << "Error: ArrayBuffer: out of memory";
}

void tst_ArrayBuffer::scripts()
{
    m_post.compareRow();
}

void tst_ArrayBuffer::aCopyKeepsTheBytesOfBeforeAWrite()
{
    ArrayBuffer buffer(4);
    // QByteArray is implicitly shared, so this copy uses the buffer's own data until the write
    // detaches it.
    const QByteArray before = *buffer.data();
    TypedArray<quint8> view(&buffer, QScriptValue(), 1, 3);
    view.setAt(1, 0xAB);
    QCOMPARE(before, QByteArray(4, '\0'));
    // Element 1 of a view that begins at byte 1 is byte 1 + 1 = 2, the third pair of hex digits.
    QCOMPARE(*buffer.data(), QByteArray::fromHex("0000ab00"));
    QCOMPARE(view.at(1), quint8(0xAB));
}

void tst_ArrayBuffer::aBufferOverAHandleSharesItsBytes()
{
    ArrayBuffer first(4);
    ArrayBuffer second(first.sharedStorage());
    // Compares pointers: both buffers must hold the same QByteArray object, not equal copies.
    QCOMPARE(second.data(), first.data());
    // 2147483648 is one above the largest int and counts as no size.
    QCOMPARE(ArrayBuffer(2147483648u).byteLength(), 0u);
}

void tst_ArrayBuffer::failedAllocationIsNoBuffer()
{
    QVERIFY(!ArrayBuffer::allocate(ArrayBuffer::maxByteLength));
    // allocate sets no parent, so the caller owns the buffer and the smart pointer deletes it.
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
    // ScriptOwnership passes the buffer to the engine, so it is not deleted here. The global
    // property keeps it reachable, which is why reading its bytes after the script is valid.
    engine->globalObject().setProperty(QStringLiteral("shared"),
                                       engine->newQObject(shared, QScriptEngine::ScriptOwnership));
    // From offset 2 the six bytes leave four, which is two 16-bit elements. 258 is 0x0102, stored
    // low byte first as 02 01 in bytes 2 and 3.
    QCOMPARE(m_post.text(QStringLiteral("var a = new Uint16Array(shared, 2); a[0] = 258; a.length + ',' + a.byteOffset")),
             QStringLiteral("2,2"));
    QCOMPARE(*shared->data(), QByteArray::fromHex("000002010000"));
    // The wrapper came straight from newQObject, without the native property that arrayBufferCtor
    // sets, and DataView must refuse it.
    QCOMPARE(m_post.text(QStringLiteral("error(function () { new DataView(shared); })")),
             QStringLiteral("Error: DataView: invalid ArrayBuffer"));
}

// The class with Q_OBJECT is defined in a source file, so its moc output has to be included after
// it.
VORN_POST_TEST_MAIN(tst_ArrayBuffer)
#include "tst_arraybuffer.moc"
