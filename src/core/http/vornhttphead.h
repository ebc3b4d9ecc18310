#ifndef VORNHTTPHEAD_H
#define VORNHTTPHEAD_H

#include <QLatin1String>
#include <QMap>
#include <QString>

#include <string>
#include <string_view>
#include <vector>

// The head of one request as received: the request line, the header lines
// and the blank line, kept as bytes. A header's value is found by its name
// and decoded when asked for; the whole head as text and the map of every
// header are made only for whoever reads them. Building the map cost each
// header line three allocations and a decoding, on every request, while
// most requests are answered on a name or two.
class VornHttpHead
{
public:
    // Whether a name is in the title case of the header names kept
    // ("Content-Type"): printable ASCII, each word's first letter in upper
    // case and the others in lower case.
    static bool isTitleCase(const QString& name);

    // Forgets the lines, keeping the room of a usual head for the next one.
    void clear();

    // A line that is part of the head's text but no header: the request
    // line and the blank line.
    void appendLine(std::string_view line);
    // An accepted header line, its line end included: a token name, a colon
    // and the value.
    void appendHeaderLine(std::string_view line);

    // The head's bytes as UTF-8, up to a NUL.
    QString text() const;
    // Every header: its name in title case ("Content-Type") to its value,
    // trimmed; a repeated name keeps its last value.
    const QMap<QString, QString>& map() const;

    // The value of the header whose title-case name is `titleCaseName`, as
    // map() has it; null when there is none.
    QString value(QStringView titleCaseName) const;
    QString value(QLatin1String titleCaseName) const;
    bool contains(QStringView titleCaseName) const;
    bool contains(QLatin1String titleCaseName) const;

private:
    struct Line
    {
        int from;        // in m_bytes
        int nameLength;  // up to the colon
        int length;      // with the line end
    };

    template <typename Name>
    int lineNamed(const Name& titleCaseName) const;
    QString nameOf(const Line& line) const;
    QString valueOf(const Line& line) const;

    std::string m_bytes;
    std::vector<Line> m_lines;
    mutable QMap<QString, QString> m_map;
    mutable bool m_mapMade = false;
};

#endif
