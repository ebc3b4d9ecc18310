#ifndef VORNSERVERLIFECYCLE_H
#define VORNSERVERLIFECYCLE_H

#include <QCoreApplication>
#include <QString>

#include <functional>

class QObject;
class VornPost;
class VornLifecycleHost;
class VornServerSettings;
class VornXmlFile;
struct VornServerParts;

// The server's status and its way through it: init reads the configuration,
// opens the listeners and starts the posts; end stops the posts and leaves
// the program running; halt stops the posts and then the program; restart
// is end and init in a row, the listeners held meanwhile. Each step is
// announced through the host.
class VornServerLifecycle
{
    Q_DECLARE_TR_FUNCTIONS(VornServer)

public:
    // wirePost connects a post the configuration made to the server object.
    using PostWiring = std::function<void(VornPost*)>;

    // owner: the server object, which the life cycle logs as and whose
    // children it deletes at the end.
    VornServerLifecycle(QObject* owner, VornLifecycleHost& host, VornServerParts& parts, PostWiring wirePost);

    // The first init of the server object; false when it stays stopped.
    bool start();
    bool init();
    void end();
    void halt();
    void restart();
    void final();
    // The server goes: a running one is halted, its plug-ins unloaded and
    // its children deleted, the last one first; keep stays. The log's last
    // lines of the server are written here.
    void stopForDestruction(QObject* keep);

    void setStatus(int code, bool announce);
    void postStatusChanged(QObject* source, int code);
    void postFinished(VornPost* post);
    void resetPost(const QString& postName);
    void clearElevator();

    bool listen();
    void close();
    QString pidFileName() const;
    void saveCookies();
    void loadCookies();

private:
    bool initGuard(const char* call);
    bool loadConfiguration(VornServerSettings& settings);
    bool failSyntax(const VornXmlFile& file);
    bool openListeners(VornServerSettings& settings);
    void applySettings(const VornServerSettings& settings);
    void applyConnectionSettings();
    bool createPosts();
    bool startListening();
    void finishOpeningChannel();
    void registerPost(VornPost* post);
    void writePidFile();
    void removePidFile();

    void stopListening();
    void flushLogSeries();
    void endPosts();
    void waitPostsEnding();
    void beginStopClock();
    void deleteChildrenInOrder(QObject* keep);
    quint16 cookiePort() const;

    QObject* const m_owner;
    VornLifecycleHost& m_host;
    VornServerParts& m_parts;
    PostWiring m_wirePost;
};

#endif
