#ifndef VORNDATAQUEUETEXTS_H
#define VORNDATAQUEUETEXTS_H

#include <QString>
#include <QVariant>

class VornDataSeries;

// The four revision forms of a data queue that chart pages ask for: what
// changed since the newest point the page has (`idLast`; a negative number
// asks for that many of the newest points).
class VornDataQueueTexts
{
public:
    VornDataQueueTexts(VornDataSeries& series, const QString& description, const QString& physicalUnit);

    QVariantMap revisionObj(int idLast, int precision, bool massOnly);
    // The same figures in an object-literal layout.
    QString revisionStr(int idLast, int precision, bool massOnly);
    // JSON whose "revision" holds a function that updates a chart object.
    QString revision(int idLast, int precision, bool massOnly);
    // A function expression that updates a page's point array.
    QString updateFunction(int idLast, int precision, bool massOnly);

private:
    // The chart object `q` of the revision function or the page's array `a`:
    // each takes the figures in an order of its own.
    enum class Target { ChartObject, PointArray };

    struct Selection
    {
        int start = 0;
        bool erase = false;
        bool drops = false;
        double dropTime = 0;
    };

    // The points newer than the page's: the two newest entries of a limit
    // window are always sent again, as they can still change.
    Selection select(int idLast, bool pastEndErases) const;
    QString timeText(double time) const;
    QString valueText(double value, int decimals) const;
    QString points(const Selection& selection, int decimals) const;
    QString statistic(double value, int decimals) const;
    QString figures(Target target, int decimals);
    QString regressionFigures(const QString& object, int decimals);

    VornDataSeries& m_series;
    QString m_description;
    QString m_physicalUnit;
};

#endif
