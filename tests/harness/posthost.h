#ifndef POSTHOST_H
#define POSTHOST_H

#include <QDomDocument>
#include <QPointer>
#include <QScriptValue>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>
#include <QtTest>

#include "vornlog.h"
#include "vornpost.h"
#include "vornserver.h"

class QScriptEngine;

// A real server over a throw-away install tree: etc/vorn.xml, logs/, stuff/.
// The program is started with "-cfg" and "-ld" pointing there, so the server
// reads the test's configuration and writes its log into the tree. A script
// post of its own runs the test's code in its engine.
class PostHost
{
public:
    // An init script of the helpers tests' code calls: list(a), the elements
    // of a as text joined by commas; error(f), the text of what f() throws;
    // a list `events` that handlers push to; bytes(hex), the numbers of a
    // hexadecimal text; hexOf(b), a ByteArray as hexadecimal digits.
    static const char kScriptHelpers[];
    // The init script of a post that needs no helpers.
    static const char kStarted[];

    static QTemporaryDir& root();
    static QString path(const QString& relative) { return root().filePath(relative); }
    static void writeFile(const QString& relative, const QByteArray& content);
    static QByteArrayList programOptions(const char* program);

    // Writes vorn.xml with the given post elements (and extra elements of
    // the server element) and starts a server on it.
    VornServer* startServer(const QByteArray& posts = QByteArray(), const QByteArray& serverElements = QByteArray());
    // A post that the test owns, made from one `post` element text.
    VornPost* makePost(const QByteArray& element);
    // A post `name` over stuff/<name>/ with the init handler given, started,
    // with the log marked after its start.
    VornPost* startPost(const QString& name, const QByteArray& initScript = kStarted);
    void stop();

    // A server (with `serverElements` inside its server element and `posts`
    // beside it, which it runs itself) and the script post `name` started
    // by startPost; true once the post has its engine.
    bool startScriptPost(const QString& name, const QByteArray& initScript = kStarted,
                         const QByteArray& serverElements = QByteArray(), const QByteArray& posts = QByteArray());
    VornPost* scriptPost() const { return m_scriptPost; }
    QScriptEngine* engine() const;
    QScriptValue run(const QString& code);
    // The value as text, or what the code threw as "Name: message".
    QString text(const QString& code);
    // The code run by eval, so it may hold statements: the text of its last
    // value, or the name and message of what it threw.
    QString attempt(const QString& code);
    // Lets the event loop run until the code gives true.
    bool waitFor(const QString& code, int timeoutMs = 5000);

    // Tables of code and the text it gives: the columns, a row, and the
    // check of the current row.
    static void addColumns();
    static void addRow(const char* tag, const char* code, const char* text);
    // A row whose code runs after the set-up code given.
    static void addRow(const char* setUp, const char* tag, const char* code, const char* text);
    void compareRow();

    // A plug-in's global object as the server's loader hands it out, and its
    // install on that object wrapped for the engine, the way a post loads a
    // plug-in; the wrapper becomes the engine's global `globalName`.
    QObject* plugin(const QString& name) const;
    QScriptValue installPlugin(const QString& name, QScriptEngine* engine, const QScriptValue& argument,
                               const QString& globalName) const;

    // Log text written since the last mark.
    void markLog();
    QString logSince() const;
    bool logHas(const QString& text) const { return logSince().contains(text); }

    QPointer<VornServer> server;

private:
    QDomDocument m_document;
    qint64 m_logMark = 0;
    VornPost* m_scriptPost = nullptr;
};

// The application of a post test or benchmark, made with the host
// options of programOptions (kept for the application's life).
class PostHostApplication
{
public:
    explicit PostHostApplication(const char* program);
    QCoreApplication& app() { return *m_app; }

private:
    QByteArrayList m_options;
    std::vector<char*> m_arguments;
    int m_count = 0;
    std::unique_ptr<QCoreApplication> m_app;
};

// main() of a post test: the application gets the host options, QtTest
// the command line, so one test function can be run by its name.
#define VORN_POST_TEST_MAIN(TestClass)                                                        \
    int main(int argc, char** argv)                                                           \
    {                                                                                         \
        PostHostApplication application(argv[0]);                                            \
        TestClass test;                                                                       \
        return QTest::qExec(&test, argc, argv);                                               \
    }

#endif
