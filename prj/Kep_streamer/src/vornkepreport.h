#ifndef VORNKEPREPORT_H
#define VORNKEPREPORT_H

#include <QString>
#include <QVector>

// The start-up report the relay writes to its log: the banner between
// separators, details of the build and the machine above threshold 3, the
// threshold and a send interval other than the default.
class VornKepReport
{
public:
    struct Line
    {
        QString text;
        bool collapse;
    };

    static QVector<Line> lines(int threshold, quint16 intervalMs);
    static QString banner();
    static QString separator(char c);
    // "yyyy-MM-dd hh:mm:ss" from the compiler's date and time texts.
    static QString buildDateTime(const char* date = __DATE__, const char* time = __TIME__);
};

#endif
