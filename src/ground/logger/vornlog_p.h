#ifndef VORNLOG_P_H
#define VORNLOG_P_H

#include <QString>

// Internal parts of the log call shared by its source files.

// Takes the write lock; never the series lock.
void writeLogLine(const QString& source, const QString& file, int line, const QString& function,
                  const QString& text, int level, bool collapse);

// The caller holds the series lock.
void writeSeries(int index);

// The expiry pass; takes the series lock.
void expireSeries();

// Returns true when the message opens a new series and must be written. The
// text is trimmed and bounded; outerSpace tells that the text as given had
// white space at an end.
bool countInSeries(const QString& source, const QString& file, int line, const QString& function,
                   const QString& text, bool outerSpace, int level);

void restartOverflowClock();

#endif
