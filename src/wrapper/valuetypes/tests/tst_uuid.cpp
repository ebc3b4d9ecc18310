/*
 * Exercises the script-side Uuid object by running short scripts in a post's engine and comparing
 * the text they return. For each data row, init() starts the post through ValueProbe, which
 * installs Uuid by name and exposes itself as the global probe, and cleanup() stops the post
 * again. The larger tables pair a script with its expected text, so a result of several parts is
 * joined into one string. Tests that evaluate several scripts in a row rely on global variables
 * surviving between evaluations. The last test crosses between C++ variants and script objects in
 * both directions.
 */
#include <QtTest>

#include "uuidwrapper.h"
#include "valueprobe.h"

// Uuid: parsing and the text form, the variant and version names, the
// generators with their labels, name-based values against published
// vectors, and the JSON record.
class tst_Uuid : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup() { m_post.stop(); }
    void names_data();
    void names();
    void scripts_data();
    void scripts() { m_post.compareRow(); }
    void generators_data();
    void generators();
    void nameBased_data();
    void nameBased();
    void theConversionPair();

private:
    PostHost m_post;
    // start() wraps this member with newQObject, whose default ownership leaves deletion to C++;
    // the engine must not delete it.
    ValueProbe m_probe;
};

namespace {

// The RFC 4122 namespace for DNS names. The closing semicolon and space let it stand directly
// before a row's own script.
const char kDns[] = "var dns = new Uuid('6ba7b810-9dad-11d1-80b4-00c04fd430c8'); ";
const char kArgument[] = "TypeError: некоректный вызов, ожидаются аргументы: ";

// The argument is the rest of the expected text, so it may also carry what the script appends
// after the message, as the row "uuid assigned a number" does.
QByteArray argumentError(const char* arguments)
{
    return QByteArray(kArgument) + arguments;
}

} // namespace

void tst_Uuid::init()
{
    m_probe.start(m_post, {"Uuid"});
}

// The first hex digit of the fourth group decides the variant: 0 to 7 is ncs, 8 to b rfc, c or d
// microsoft, e or f reserved. The first digit of the third group is the version, and 1 to 5 have
// names. Nil has 0 in both places, hence ncs and none.
void tst_Uuid::names_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("algorithm");
    QTest::newRow("nil") << "00000000-0000-0000-0000-000000000000" << "ncs" << "none";
    QTest::newRow("time-based") << "c232ab00-9414-11ec-b3c8-9f6bdeced846" << "rfc" << "timeBased";
    QTest::newRow("DCE security") << "000003e8-c8d8-21ef-8000-325096b39f47" << "rfc" << "dceSecurity";
    QTest::newRow("name-based MD5") << "5df41881-3aed-3515-88a7-2f4a814cf09e" << "rfc" << "nameBasedMd5";
    QTest::newRow("random") << "919108f7-52d1-4320-9bac-f847db4148a8" << "rfc" << "randomNumberBased";
    QTest::newRow("name-based SHA-1") << "2ed6657d-e927-568b-95e1-2665a8aea6a2" << "rfc" << "nameBasedSha1";
    QTest::newRow("version 6 has no name") << "1ec9414c-232a-6b00-b3c8-9f6bdeced846" << "rfc" << "none";
    // The version is named whatever the variant is: the 4 in the third group still gives
    // randomNumberBased although the c in the fourth leaves the RFC layout.
    QTest::newRow("Microsoft") << "00000000-0000-4000-c000-000000000000" << "microsoft" << "randomNumberBased";
    QTest::newRow("reserved") << "00000000-0000-4000-e000-000000000000" << "reserved" << "randomNumberBased";
    QTest::newRow("NCS") << "00000000-0000-1000-7000-000000000000" << "ncs" << "timeBased";
}

void tst_Uuid::names()
{
    QFETCH(QString, text);
    // Handing the text over as a global avoids quoting it inside the script source.
    m_post.engine()->globalObject().setProperty(QStringLiteral("text"), text);
    // The variable u stays in the global object, so the next two evaluations read the same
    // instance.
    QCOMPARE(m_post.text(QStringLiteral("var u = new Uuid(text); u.uuid")), text);
    QTEST(m_post.text(QStringLiteral("u.type")), "type");
    QTEST(m_post.text(QStringLiteral("u.algorithm")), "algorithm");
}

void tst_Uuid::scripts_data()
{
    PostHost::addColumns();
    const char* a = "var a = new Uuid('919108f7-52d1-4320-9bac-f847db4148a8'); ";
    // A missing argument reads as nil, so the constructor without arguments yields a usable object
    // and no error.
    PostHost::addRow("nil", "var u = new Uuid(); [String(u), u.type, u.algorithm, u.isNull()].join()",
                       "Uuid('00000000-0000-0000-0000-000000000000'),ncs,none,true");
    // Braces, missing dashes, upper case and dashes after every fourth digit must all parse to the
    // same value.
    PostHost::addRow("text forms", "var t = '919108f7-52d1-4320-9bac-f847db4148a8'; var u = new Uuid(t); "
                       "[new Uuid('{' + t + '}'), new Uuid(t.replace(/-/g, '')), new Uuid(t.toUpperCase()), "
                       "new Uuid('9191-08f7-52d1-4320-9bac-f847-db41-48a8')].map(function (v) { return u.equals(v) }).join()",
                       "true,true,true,true");
    // Texts below 32 characters do not reach the parser and count as nil; compare the row with 33
    // digits, which does reach it and throws.
    PostHost::addRow("31 characters give nil", "new Uuid('919108f752d143209bacf847db4148a').isNull()", "true");
    PostHost::addRow("a number", "error(function () { new Uuid(5) })", argumentError("1 - (Uuid or String or ByteArray)"));
    // At 36 characters the text is long enough to be parsed, and the closing zz makes it
    // malformed, which the constructor reports like an unsuitable type.
    PostHost::addRow("a long text that is no UUID", "error(function () { new Uuid('919108f7-52d1-4320-9bac-f847db4148zz') })",
                       argumentError("1 - (Uuid or String or ByteArray)"));
    PostHost::addRow("33 digits", "error(function () { new Uuid('919108f752d143209bacf847db4148a88') })",
                       argumentError("1 - (Uuid or String or ByteArray)"));
    PostHost::addRow("a plain call", "String(Uuid('919108f7-52d1-4320-9bac-f847db4148a8'))",
                       "Uuid('919108f7-52d1-4320-9bac-f847db4148a8')");
    PostHost::addRow(a, "a copy", "var b = new Uuid(a); (a === b) + ',' + a.equals(b)", "false,true");
    // The result of toByteArray() carries its bytes as internal data, so the constructor and the
    // probe can read them while a script sees no length property.
    PostHost::addRow(a, "bytes there and back", "var b = new Uuid(a.toByteArray()); b.equals(a) + ',' + "
                       "probe.hex(a.toByteArray()) + ',' + typeof a.toByteArray().length",
                       "true,919108f752d143209bacf847db4148a8,undefined");
    // Byte 15 is the last of the 16, so setting it to 1 shows up as the final digit of the text.
    PostHost::addRow("a ByteArray of 16 bytes", "var b = new ByteArray(16); b[15] = 1; new Uuid(b).uuid",
                       "00000000-0000-0000-0000-000000000001");
    // A wrong byte count is handled like a short text: nil without an error.
    PostHost::addRow("15 bytes give nil", "new Uuid(new ByteArray(15)).isNull()", "true");
    // With an argument the method converts that value and ignores its own object.
    PostHost::addRow(a, "toByteArray of an argument", "probe.hex(a.toByteArray('00000000-0000-0000-0000-000000000002'))",
                       "00000000000000000000000000000002");
    // The absent argument of equals() is nil, so it differs from a and matches an empty Uuid. The
    // third call compares with a plain text.
    PostHost::addRow(a, "equals", "[a.equals(), new Uuid().equals(), a.equals(String(a.uuid))].join()", "false,true,true");
    PostHost::addRow(a, "isNull of an argument", "a.isNull() + ',' + a.isNull('short')", "false,true");
    // isValid() answers false for a long malformed text where the constructor would throw.
    PostHost::addRow(a, "isValid", "[a.isValid(), new Uuid().isValid(), a.isValid('919108f7-52d1-4320-9bac-f847db4148zz')]"
                       ".join()", "true,true,false");
    // The object itself is changed and returned, and the Uuid passed in receives the former value.
    PostHost::addRow(a, "swap", "var b = new Uuid('00000000-0000-0000-0000-000000000003'); var r = a.swap(b); "
                       "(r === a) + ',' + a.uuid + ',' + b.uuid", "true,00000000-0000-0000-0000-000000000003,"
                       "919108f7-52d1-4320-9bac-f847db4148a8");
    // A text cannot take the old value back, so the exchange becomes a plain assignment.
    PostHost::addRow(a, "swap with a text", "a.swap('00000000-0000-0000-0000-000000000004'); a.uuid",
                       "00000000-0000-0000-0000-000000000004");
    // Both a missing argument and a short text read as nil, which swap() refuses with false,
    // leaving the object as it was.
    PostHost::addRow(a, "swap without a value", "[a.swap(), a.swap('short'), a.uuid].join()",
                       "false,false,919108f7-52d1-4320-9bac-f847db4148a8");
    PostHost::addRow(a, "swap with a number", "error(function () { a.swap(5) })",
                       argumentError("1 - (Uuid or String or ByteArray)"));
    PostHost::addRow(a, "uuid assigned a text", "a.uuid = '00000000-0000-0000-0000-000000000005'; a.uuid",
                       "00000000-0000-0000-0000-000000000005");
    // The argument is checked before anything is stored, so a failed assignment leaves the old
    // value in place.
    PostHost::addRow(a, "uuid assigned a number", "var e = error(function () { a.uuid = 5 }); e + '|' + a.uuid",
                       argumentError("1 - (Uuid or String or ByteArray)|919108f7-52d1-4320-9bac-f847db4148a8"));
    // Assigning a Uuid object takes over its base and gen together with the value. Here g has the
    // label ranlux48, so the name x makes it ranlux48('x').
    PostHost::addRow("uuid copies the labels", "var g = new Uuid().genRanlux48(); var n = g.genName('x'); "
                       "var u = new Uuid(); u.uuid = n; [u.gen, u.base === g.uuid, u.equals(n)].join()",
                       "ranlux48('x'),true,true");
    // A text has no labels to copy, so those of the former value must go, or they would describe
    // the wrong origin. The -1 shows that the record omits them too.
    PostHost::addRow("a text clears the labels", "var u = new Uuid().genSystem(); u.uuid = '00000000-0000-0000-0000-000000000006'; "
                       "typeof u.gen + typeof u.base + JSON.stringify(u).indexOf('gen')", "undefinedundefined-1");
    // Outside strict mode a write or delete on a read-only property is ignored silently, so the
    // script goes on and still reads the old label.
    PostHost::addRow("labels are read-only", "var u = new Uuid().genMt19937(); u.gen = 'x'; delete u.gen; u.gen", "mt19937");
    PostHost::addRow("the record", "JSON.stringify(new Uuid('919108f7-52d1-4320-9bac-f847db4148a8'))",
                       "{\"algorithm\":\"randomNumberBased\",\"type\":\"rfc\",\"isNull\":false,\"isValid\":true,"
                       "\"uuid\":\"919108f7-52d1-4320-9bac-f847db4148a8\"}");
    // Labels stand between algorithm and type when they are present; the row before shows the same
    // record without them.
    PostHost::addRow(kDns, "the record with labels in order", "var n = dns.genName('www.example.com'); "
                       "Object.keys(JSON.parse(JSON.stringify(n))).join()", "algorithm,base,gen,type,isNull,isValid,uuid");
    // JSON.stringify calls toJSON on nested values as well, both as an array element and as a
    // property.
    PostHost::addRow("the record inside an array and under a key", "var u = new Uuid(); var r = JSON.parse(JSON.stringify("
                       "{list: [u], key: u})); r.list[0].uuid + ',' + r.key.isNull", "00000000-0000-0000-0000-000000000000,true");
    // The getters, the hidden functions and the labels must stay out of a for-in loop; the order
    // is that of the member table.
    PostHost::addRow("members", "var n = []; for (var k in new Uuid()) n.push(k); n.join()",
                       "toByteArray,isNull,isValid,swap,equals,genMt19937,genRandSsl,genRanlux24,genRanlux48,genSystem,"
                       "genTime,genName");
    PostHost::addRow("function names and lengths", "var u = new Uuid(); [u.isValid.name, u.isValid.length, u.genName.length, "
                       "u.genTime.length, typeof u.gen].join()", "isValid,1,1,0,undefined");
    // The expected text is ncs, none and string run together: the writes change nothing and the
    // delete leaves uuid readable.
    PostHost::addRow("the getters are fixed", "var u = new Uuid(); u.type = 'x'; u.algorithm = 'y'; delete u.uuid; "
                       "u.type + u.algorithm + typeof u.uuid", "ncsnonestring");
}

// The base column holds the word undefined because the script passes r.base through String(). The
// time generator is the one here that sets a base.
void tst_Uuid::generators_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("gen");
    QTest::addColumn<QString>("algorithm");
    QTest::addColumn<QString>("base");
    QTest::newRow("mt19937") << "genMt19937" << "mt19937" << "randomNumberBased" << "undefined";
    QTest::newRow("randSsl") << "genRandSsl" << "randSsl" << "randomNumberBased" << "undefined";
    QTest::newRow("ranlux24") << "genRanlux24" << "ranlux24" << "randomNumberBased" << "undefined";
    QTest::newRow("ranlux48") << "genRanlux48" << "ranlux48" << "randomNumberBased" << "undefined";
    QTest::newRow("system") << "genSystem" << "system" << "randomNumberBased" << "undefined";
    QTest::newRow("time") << "genTime" << "time" << "timeBased" << "time";
}

// A nil object takes the new value; any other gives a new object and keeps
// its own value and labels.
void tst_Uuid::generators()
{
    QFETCH(QString, method);
    // The first call works on a nil object, so r must be u itself.
    const QString code = QStringLiteral("var u = new Uuid(); var r = u.%1(); "
                                        "[r === u, r.isNull(), r.type, r.algorithm, r.gen, String(r.base)].join()")
                             .arg(method);
    QFETCH(QString, gen);
    QFETCH(QString, algorithm);
    QFETCH(QString, base);
    // The three-argument form of arg() fills the placeholders in one pass, so a % inside a value
    // would not be replaced again.
    QCOMPARE(m_post.text(code), QStringLiteral("true,false,rfc,%1,%2,%3").arg(algorithm, gen, base));
    // By now u holds a value, so the second call must leave it alone and return another object
    // with another UUID and the same label.
    const QString again = QStringLiteral("var before = u.uuid; var s = u.%1(); "
                                         "[s === u, u.uuid === before, s.uuid === before, u.gen, s.gen].join()")
                              .arg(method);
    QCOMPARE(m_post.text(again), QStringLiteral("false,true,false,%1,%1").arg(gen));
}

void tst_Uuid::nameBased_data()
{
    PostHost::addColumns();
    // Version 5 hashes the namespace bytes followed by the name. The namespace here came from a
    // text and has no gen label, so the label of the result starts with unknow.
    PostHost::addRow(kDns, "the RFC vector", "var n = dns.genName('www.example.com'); [n.uuid, n.algorithm, n.gen, "
                       "n.base === dns.uuid, n === dns].join()",
                       "2ed6657d-e927-568b-95e1-2665a8aea6a2,nameBasedSha1,unknow('www.example.com'),true,false");
    PostHost::addRow(kDns, "Python's vector", "dns.genName('python.org').uuid", "886313e1-3b8a-5372-9b90-0c9aee199e5d");
    // The doubled backslash leaves the escape to the script engine, which turns it into one
    // Cyrillic letter; the hash must run over its UTF-8 bytes.
    PostHost::addRow(kDns, "a name in UTF-8", "dns.genName('\\u044f.example').uuid", "a44ba7b5-8588-5ede-b861-a506b212ea37");
    // The Uuid object marks which argument is the namespace, so the order does not matter, and a
    // nil target is fine because its own value is not needed.
    PostHost::addRow(kDns, "namespace and name in either order", "var x = new Uuid().genName(dns, 'python.org'); "
                       "var y = new Uuid().genName('python.org', dns); x.equals(y) + ',' + x.uuid",
                       "true,886313e1-3b8a-5372-9b90-0c9aee199e5d");
    PostHost::addRow(kDns, "the namespace as text", "new Uuid().genName('6ba7b810-9dad-11d1-80b4-00c04fd430c8', "
                       "'www.example.com').uuid", "2ed6657d-e927-568b-95e1-2665a8aea6a2");
    PostHost::addRow(kDns, "the same twice", "dns.genName('a').equals(dns.genName('a')) + ',' + "
                       "dns.genName('a').equals(dns.genName('b'))", "true,false");
    // Each step adds its name in brackets to the label it started from: mt19937, then
    // mt19937('x'), then mt19937('x')('y').
    PostHost::addRow("labels nest", "var m = new Uuid().genMt19937(); var c = m.genName('x').genName('y'); "
                       "c.gen + ',' + c.algorithm", "mt19937('x')('y'),nameBasedSha1");
    PostHost::addRow("the namespace's label", "var m = new Uuid().genRandSsl(); new Uuid().genName(m, 'n').gen",
                       "randSsl('n')");
    // Beside a Uuid object the name may be of another type and becomes text, whereas a number as
    // the single argument is refused below.
    PostHost::addRow("any name converts", "var m = new Uuid().genMt19937(); new Uuid().genName(m, 42).gen", "mt19937('42')");
    // With one argument the object itself is the namespace, so it must hold a value first.
    PostHost::addRow("nil first", "error(function () { new Uuid().genName('x') })",
                       "TypeError: сначало нужно вызвать: uuid.gen*()");
    PostHost::addRow(kDns, "no argument", "error(function () { dns.genName() })",
                       argumentError("uuid.genName(uuid, name) or (name)"));
    PostHost::addRow(kDns, "a number name", "error(function () { dns.genName(5) })", argumentError("uuid.genName(name)"));
    PostHost::addRow(kDns, "a number and a text", "error(function () { dns.genName(5, 'x') })",
                       argumentError("uuid.genName(uuid, name)"));
    PostHost::addRow(kDns, "two texts", "error(function () { dns.genName('x', 'y') })",
                       argumentError("uuid.genName(uuid, name)"));
    // The 2 in the message is the argument's position counted from one: the second argument was
    // read as the namespace and is a number.
    PostHost::addRow(kDns, "a text and a number", "error(function () { dns.genName('x', 5) })",
                       argumentError("2 - (Uuid or String or ByteArray)"));
}

void tst_Uuid::nameBased()
{
    m_post.compareRow();
}

// Host code hands Uuid values to scripts and takes them back as variants.
void tst_Uuid::theConversionPair()
{
    QScriptEngine* engine = m_post.engine();
    const QScriptValue variant = m_post.run(QStringLiteral("new Uuid('919108f7-52d1-4320-9bac-f847db4148a8').toVariant()"));
    // The script must hand back the registered metatype itself, since host code picks the value
    // out by this type id.
    QCOMPARE(variant.toVariant().userType(), UuidWrapper::m_type);
    QCOMPARE(QMetaType::typeName(UuidWrapper::m_type), "Uuid");
    VornUuid value;
    QVERIFY(VornUuid::parse(QStringLiteral("00000000-0000-0000-0000-000000000007"), value));
    // QVariant copies the value out of the local variable, and toScriptValue() then has to find
    // the registered conversion by the type id.
    engine->globalObject().setProperty(QStringLiteral("given"), engine->toScriptValue(QVariant(UuidWrapper::m_type, &value)));
    QCOMPARE(m_post.text(QStringLiteral("String(given) + given.isNull()")),
             QStringLiteral("Uuid('00000000-0000-0000-0000-000000000007')false"));
}

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// here as well.
VORN_POST_TEST_MAIN(tst_Uuid)
#include "tst_uuid.moc"
