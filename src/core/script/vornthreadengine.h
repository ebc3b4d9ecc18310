#ifndef VORNTHREADENGINE_H
#define VORNTHREADENGINE_H

#include <QMap>
#include <QScriptEngine>

class SingleShotTimer;

// The host's script engine: posts and script threads evaluate in one. Adds
// single-shot timers that live and fire in the engine's own thread.
class VornThreadEngine : public QScriptEngine
{
    Q_OBJECT
public:
    VornThreadEngine();
    explicit VornThreadEngine(QObject* parent);
    ~VornThreadEngine() override;

    // Puts a plain object in front of the engine's own global object, which
    // ignores the read-only and undeletable flags of its properties, so that
    // scripts cannot replace the host's globals.
    void shieldGlobalObject();

    // The engine's collector keeps the bounds of the stack it scans in
    // process-wide variables, so engines of two threads that collect at once
    // may scan the wrong stack. The host's own collections take turns; the
    // ones the engine starts by itself cannot be reached.
    static void collectGarbageInTurn(QScriptEngine* engine);

    int singleShotExist(int id) const;
    bool singleShotCall(int id);
    bool singleShotKill(int id);

    // Script functions; the post runtime installs them on the server object.
    static QScriptValue js_singleShot(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue js_singleShotCall(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue js_singleShotKill(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue js_singleShotExist(QScriptContext* context, QScriptEngine* engine);
    static QScriptValue js_singleShotKillExist(QScriptContext* context, QScriptEngine* engine);

    // Installs the five functions with their lengths on a script object.
    static void installSingleShotFunctions(QScriptEngine* engine, QScriptValue& target);

public slots:
    void abortEvaluation();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    void registerForAbort();
    int startSingleShot(SingleShotTimer* timer);
    SingleShotTimer* takeSingleShot(int id, const char* action);
    static VornThreadEngine* idCallTarget(QScriptContext* context, QScriptEngine* engine, int* id,
                                          QScriptValue* refusal);
    static QScriptValue actOnTimer(QScriptContext* context, QScriptEngine* engine, const char* name,
                                   bool (VornThreadEngine::*act)(int));

    QMap<int, SingleShotTimer*> m_singleShots;
    bool m_abortable = false;
};

#endif
