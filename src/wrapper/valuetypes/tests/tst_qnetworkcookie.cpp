/*
 * Checks cookies built and changed by scripts, mostly through the raw form, which shows name,
 * value and attributes in one text. Most rows start from the same session cookie and change one
 * thing. Setters given a value of the wrong type mostly keep the old one instead of raising an
 * error, so several rows write a bad value and then read the field back. The final rows cross the
 * border to the host in both directions.
 */
#include <QtTest>

#include "valueprobe.h"

// QNetworkCookie: its argument forms, the set methods that chain, the
// byte fields as UTF-8 up to a zero byte, and the raw forms.
class tst_QNetworkCookie : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup() { m_post.stop(); }
    void scripts_data();
    void scripts() { m_post.compareRow(); }

private:
    PostHost m_post;
    ValueProbe m_probe;
};

void tst_QNetworkCookie::init()
{
    m_probe.start(m_post, {"QNetworkCookie"});
}

void tst_QNetworkCookie::scripts_data()
{
    PostHost::addColumns();
    // Setup script for a cookie without expiry or attributes; its full raw form is just sid=abc.
    const char* sid = "var c = new QNetworkCookie('sid', 'abc'); ";
    PostHost::addRow("no argument", "var c = new QNetworkCookie(); String(c) + c.name + c.value + c.sessionCookie",
                       "QNetworkCookie()true");
    PostHost::addRow(sid, "name and value", "[String(c), c.name, c.value].join()", "QNetworkCookie(sid),sid,abc");
    // The doubled backslashes leave the escapes to the script parser. The length 3 counts
    // characters, one each for name, sign and value, not the five UTF-8 bytes. The expected
    // literal is split because 3 would extend the hex escape.
    PostHost::addRow("UTF-8 texts", "var c = new QNetworkCookie('\\u044f', '\\u00e9'); c.name + c.value + "
                       "c.toRawForm(false).length", "\xd1\x8f\xc3\xa9" "3");
    // A name needs a second argument; a lone text is not even kept as the name.
    PostHost::addRow("one text is the empty cookie", "new QNetworkCookie('sid').name", "");
    // With a ByteArray in first place the second argument is not used, so the value stays empty.
    PostHost::addRow("a ByteArray names it", "var c = new QNetworkCookie(new ByteArray('raw'), 'ignored'); "
                       "c.name + '|' + c.value", "raw|");
    PostHost::addRow("a ByteArray value", "new QNetworkCookie('n', new ByteArray('v')).value", "v");
    // A number gives no name, yet the value beside it is still taken.
    PostHost::addRow("a number name", "var c = new QNetworkCookie(5, 'v'); c.name + '|' + c.value", "|v");
    PostHost::addRow(sid, "a copy is independent", "var d = new QNetworkCookie(c); d.value = 'x'; c.value + d.value",
                       "abcx");
    PostHost::addRow(sid, "secure from a number", "c.secure = 1; c.secure", "true");
    PostHost::addRow(sid, "secure from a text", "c.secure = true; c.secure = 'no'; c.secure", "true");
    PostHost::addRow(sid, "httpOnly", "c.setHttpOnly(true); c.httpOnly + ',' + c.toRawForm()",
                       "true,sid=abc; HttpOnly");
    // The bytes are A, zero, B. Text ends at the zero byte, so B is lost, and in the raw form the
    // =abc after it as well.
    PostHost::addRow(sid, "a raw name with a zero byte", "var b = new ByteArray(3); b[0] = 0x41; b[1] = 0; b[2] = 0x42; "
                       "c.setName(b); c.name + ',' + c.toRawForm(false)", "A,A");
    PostHost::addRow(sid, "a number is no name", "c.name = 5; c.name", "sid");
    // The session flag is saved first because setting the expiry clears it. Date.UTC keeps the
    // expected GMT text independent of the machine's time zone.
    PostHost::addRow(sid, "an expiry ends the session", "var s = c.sessionCookie; "
                       "c.expirationDate = new Date(Date.UTC(2030, 0, 1)); s + ',' + c.sessionCookie + ',' + "
                       "/expires=Tue, 01-Jan-2030 00:00:00 GMT/.test(c.toRawForm())", "true,false,true");
    PostHost::addRow(sid, "a text is no date", "c.expirationDate = 'tomorrow'; c.sessionCookie", "true");
    // The first 16 characters reach to the minutes and leave out seconds and any zone suffix.
    PostHost::addRow(sid, "the expiry reads as a variant", "c.setExpirationDate(new Date(Date.UTC(2030, 0, 1))); "
                       "var d = c.expirationDate; typeof d + ',' + d.toString().substr(0, 16)", "object,2030-01-01T00:00");
    // Writing 7 is ignored, so the domain set just before stays in the raw form.
    PostHost::addRow(sid, "domain and path", "c.domain = '.example.org'; c.setPath('/a'); c.domain = 7; "
                       "c.toRawForm()", "sid=abc; domain=.example.org; path=/a");
    // Each set method returns the cookie itself. The raw form has its own order: domain comes
    // before path although path was set first.
    PostHost::addRow(sid, "the set methods chain", "var r = c.setSecure(true).setPath('/').setDomain('x.example'); "
                       "(r === c) + ',' + c.toRawForm(true)", "true,sid=abc; secure; domain=x.example; path=/");
    PostHost::addRow(sid, "the set method reads without an argument", "c.setValue()", "abc");
    // The argument is read as a truth value: 0 gives name and value only, a non-empty text the
    // full form.
    PostHost::addRow(sid, "the name only", "c.secure = true; c.toRawForm(0) + '|' + c.toRawForm('x')",
                       "sid=abc|sid=abc; secure");
    // The assignment is ignored without an error.
    PostHost::addRow(sid, "sessionCookie is read-only", "c.sessionCookie = false; c.sessionCookie", "true");
    PostHost::addRow("members", "var n = []; for (var k in new QNetworkCookie()) n.push(k); n.join()",
                       "setSecure,setHttpOnly,setExpirationDate,setDomain,setPath,setName,setValue,toRawForm");
    // The host method does not parse a cookie text; it receives an empty cookie, whose raw form is
    // a lone equals sign.
    PostHost::addRow("to a host method", "probe.cookieText(new QNetworkCookie('a', 'b')) + ';' + probe.cookieText('a=b')",
                       "a=b;=");
    PostHost::addRow("a host result", "var c = probe.cookie(); String(c) + c.value", "QNetworkCookie(sid)42");
}

VORN_POST_TEST_MAIN(tst_QNetworkCookie)
#include "tst_qnetworkcookie.moc"
