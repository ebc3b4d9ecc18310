#ifndef VORNLOG_H
#define VORNLOG_H

#include <QString>
#include <QStringList>

#include "vornloglevel.h"

class QObject;
class QTextCodec;
class VornLoggerLight;

// The log call. collapse=true writes a formatted line and folds repeats into
// series; collapse=false writes the text alone.
void logMsg(QObject* sender, const char* file, int line, const char* function,
            const QString& text, int level, bool collapse = true);
void logMsgAs(const QString& source, const char* file, int line, const char* function,
              const QString& text, int level, bool collapse = true);

VornLoggerLight* createLogger(QObject* parent);

bool logHasSeries();
void logFlushSeries();
void logClearSeries();

void setLogDir(const QString& dir);
QString logDir();
void setLogName(const QString& name);
void setLogSuffix(const QString& name);
QString logFilePath();  // today's file

void setLogCodec(const QString& name);
QTextCodec* logCodec();
void initLogCodec();

void setExpireInterval(int ms);
int logExpireInterval();

// Process-wide settings, plain values read without a lock. logThreshold()
// answers the lower of the process-wide value and the calling thread's own;
// processLogThreshold() the process-wide value alone, the setting that a
// reader may write back.
int logThreshold();
int processLogThreshold();
void setLogThreshold(int level);
// A lower threshold for the calling thread alone (INT_MAX: none); returns
// the one it replaces. Quiets one thread's messages, not the others'.
int setThreadLogThreshold(int level);
double logSizeLimit();
void setLogSizeLimit(double bytes);
int logQueueCapacity();
void setLogQueueCapacity(int lines);

// The recent lines newer than sinceId (under the write lock); lastId gets the
// id of the newest line written.
QStringList logLinesSince(int sinceId, int* lastId);

// Written when the level passes the threshold; negative levels always pass.
inline bool logPasses(int level) { return level < 0 || level <= logThreshold(); }

// The one way to log: the text is built only when its level passes the
// threshold, so messages below it cost one comparison.
#define VLOG_FROM(sender, file, function, text, level) \
    do { \
        const int vlogLevel = (level); \
        if (logPasses(vlogLevel)) \
            logMsg((sender), (file), __LINE__, (function), (text), vlogLevel, true); \
    } while (false)
#define VLOG(text, level) VLOG_FROM(this, __FILE__, __FUNCTION__, text, level)
#define VLOG_NS(text, level) VLOG_FROM(nullptr, __FILE__, __FUNCTION__, text, level)
#define VLOG_AS(source, text, level) \
    do { \
        const int vlogLevel = (level); \
        if (logPasses(vlogLevel)) \
            logMsgAs((source), __FILE__, __LINE__, __FUNCTION__, (text), vlogLevel, true); \
    } while (false)

#endif
