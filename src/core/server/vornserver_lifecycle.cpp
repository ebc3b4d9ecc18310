#include "vornserver.h"

#include <QCoreApplication>
#include <QLibrary>
#include <QTimer>

#include "vornlog.h"
#include "vornstatus.h"
#include "vorntext.h"
#include "vornloggerlight.h"
#include "vornpost.h"

namespace {

constexpr int kFinalDelayMs = 25;
constexpr int kNotListenDelayMs = 25;
constexpr int kResetDelayMs = 50;

} // namespace

void VornServer::all_start()
{
    m_paused = true;
    setTimeout_end(15000);
    init();
    if (m_status != VornStatus::Stopped) {
        m_paused = false;
        return;
    }
    QTimer::singleShot(kNotListenDelayMs, this, &VornServer::sl_not_listen);
    VLOG(tr("выход из приложения"), -1);
}

void VornServer::flushLogSeries()
{
    if (logHasSeries()) {
        VLOG(tr("сбросить в лог накопившиеся сообщения"), 1);
        logSeparator(QLatin1Char('.'));
        logFlushSeries();
        logSeparator(QLatin1Char('.'));
        VLOG(tr("фильтр сообщений сброшен"), 1);
    }
    logClearSeries();
}

void VornServer::end()
{
    if (m_status == VornStatus::StopBegun) {
        VLOG(tr("повторный вызов %1: %2").arg(QStringLiteral("end()"), tr("отмена")), 0);
        return;
    }
    if (m_status != VornStatus::Initialized) {
        VLOG(tr("вызов %1 на не запущенном сервере: %2").arg(QStringLiteral("end()"), tr("отмена")), 0);
        return;
    }
    m_wakeUpper->stop();
    setStatus(VornStatus::StopBegun, true);
    logSeparator();
    VLOG(tr("приступил к останову постов"), 1);
    clearElevator();
    flushLogSeries();
    if (isListening()) {
        close();
        VLOG(tr("закрыл прослушивающий порт"), 1);
    }
    allPostEnd();
    setStatus(VornStatus::Stopping, true);
    VLOG(QString(54, QLatin1Char('#')), -1);
    waitPostsEnding();
    // With no post left nobody calls final(): settle the stop now, so that a
    // restart can initialise again at once.
    if (!anyLivePost())
        final();
    else
        QTimer::singleShot(kFinalDelayMs, this, &VornServer::final);
    VLOG(tr("завершения работы постов окончено"), 1);
}

void VornServer::halt()
{
    m_paused = true;
    if (m_status == VornStatus::Stopped) {
        VLOG(tr("завершение программы"), 1);
        if (QCoreApplication::instance())
            QCoreApplication::quit();
        else
            ::exit(0);
        return;
    }
    if (m_status == VornStatus::AppStopBegun) {
        VLOG(tr("повторный вызов %1: %2").arg(QStringLiteral("halt()"), tr("отмена")), 0);
        return;
    }
    // A server whose posts were stopped by end() can still be halted; it
    // would otherwise never finish.
    if (m_status != VornStatus::Initialized && m_status != VornStatus::PostsStopped) {
        VLOG(tr("вызов %1 на не запущенном сервере: %2").arg(QStringLiteral("halt()"), tr("отмена")), 0);
        return;
    }
    setStatus(VornStatus::AppStopBegun, true);
    emit stop();
    logSeparator();
    VLOG(tr("приступил к останову приложения"), 1);
    m_wakeUpper->stop();
    clearElevator();
    flushLogSeries();
    allPostEnd();
    if (isListening()) {
        close();
        VLOG(tr("закрыл прослушивающий порт"), 1);
    }
    setStatus(VornStatus::AppStopping, true);
    waitPostsEnding();
    QTimer::singleShot(kFinalDelayMs, this, &VornServer::final);
    VLOG(tr("к останову приложения готов"), 1);
}

void VornServer::restart()
{
    m_paused = true;
    end();
    init();
    m_paused = false;
}

void VornServer::reset()
{
    QTimer::singleShot(kResetDelayMs, this, &VornServer::restart);
}

void VornServer::clearElevator()
{
    // No serial port objects or task queues exist in this build, so there is
    // no exchange to stop.
}

void VornServer::del(QObject* object)
{
    if (logThreshold() > 5)
        VLOG(tr("удален объект '%1'").arg(VornText::objectLabel(object)), 5);
}

VornServer::~VornServer()
{
    if (logThreshold() > 5)
        VLOG(tr("destruct: status='%1'").arg(status()), 5);
    if (m_wakeUpper)
        m_wakeUpper->stop();
    clearElevator();
    if (m_status != VornStatus::Stopped) {
        VLOG(tr("завершение работы сервера %1").arg(QStringLiteral("Vorn")), 1);
        halt();
    }
    deleteChildrenInOrder();
    VLOG(tr("приложение завершено"), 1);
    logSeparator();
    if (logThreshold() > 4)
        VLOG(tr("destruct - %1").arg(QStringLiteral("Ok")), 4);
    delete m_logger.data();
    deleteTray();
}

void VornServer::deleteChildrenInOrder()
{
    const QObjectList list = children();
    for (int i = list.size() - 1; i >= 0; --i) {
        QPointer<QObject> child = list.at(i);
        if (!child || child == m_logger)
            continue;
        const QString name = child->objectName();
        if (name == QLatin1String("loaderPluginQuaZip"))
            continue;
        if (name == QLatin1String("loaderPluginWebkit")) {
            child->setParent(nullptr);
            continue;
        }
        if (logThreshold() > 5)
            VLOG(tr("удалить объект %1").arg(VornText::objectLabel(child)), 5);
        if (auto* library = qobject_cast<QLibrary*>(child.data()))
            library->unload();
        delete child.data();
    }
}
