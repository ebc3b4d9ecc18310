#include "vornhttphead.h"

#include "vorntext.h"

namespace {

// Room for the heads browsers send; a longer head is rare, and its room is
// given back once it is answered.
const size_t s_keptRoom = 4096;

// A letter of a header name in the title-case form of the map: one that
// begins a word (the first, or one behind a '-') in upper case, any other
// in lower case. Names are tokens, all ASCII.
char titleCased(char c, bool wordStarts)
{
    if (wordStarts && c >= 'a' && c <= 'z')
        return char(c - 'a' + 'A');
    if (!wordStarts && c >= 'A' && c <= 'Z')
        return char(c - 'A' + 'a');
    return c;
}

char titleCaseAt(const char* name, int at)
{
    return titleCased(name[at], at == 0 || name[at - 1] == '-');
}

}  // namespace

bool VornHttpHead::isTitleCase(const QString& name)
{
    bool wordStarts = true;
    for (const QChar ch : name) {
        const ushort c = ch.unicode();
        if (c <= ' ' || c >= 0x7f || titleCased(char(c), wordStarts) != char(c))
            return false;
        wordStarts = c == '-';
    }
    return true;
}

void VornHttpHead::clear()
{
    if (m_bytes.capacity() > s_keptRoom)
        std::string().swap(m_bytes);
    else
        m_bytes.clear();
    m_lines.clear();
    if (m_mapMade) {
        m_map.clear();
        m_mapMade = false;
    }
}

void VornHttpHead::appendLine(std::string_view line)
{
    m_bytes.append(line);
}

void VornHttpHead::appendHeaderLine(std::string_view line)
{
    m_lines.push_back({int(m_bytes.size()), int(line.find(':')), int(line.size())});
    m_bytes.append(line);
    if (m_mapMade) {
        m_map.clear();
        m_mapMade = false;
    }
}

QString VornHttpHead::text() const
{
    return VornText::utf8UpToZero(std::string_view(m_bytes));
}

const QMap<QString, QString>& VornHttpHead::map() const
{
    if (!m_mapMade) {
        for (const Line& line : m_lines)
            m_map.insert(nameOf(line), valueOf(line));
        m_mapMade = true;
    }
    return m_map;
}

// The last line of that name, which the map keeps; -1 when there is none.
template <typename Name>
int VornHttpHead::lineNamed(const Name& titleCaseName) const
{
    const int length = int(titleCaseName.size());
    for (int i = int(m_lines.size()) - 1; i >= 0; --i) {
        const Line& line = m_lines[size_t(i)];
        if (line.nameLength != length)
            continue;
        const char* name = m_bytes.data() + line.from;
        int at = 0;
        while (at < length && ushort(uchar(titleCaseAt(name, at))) == titleCaseName.at(at).unicode())
            ++at;
        if (at == length)
            return i;
    }
    return -1;
}

QString VornHttpHead::value(QStringView titleCaseName) const
{
    const int at = lineNamed(titleCaseName);
    return at < 0 ? QString() : valueOf(m_lines[size_t(at)]);
}

QString VornHttpHead::value(QLatin1String titleCaseName) const
{
    const int at = lineNamed(titleCaseName);
    return at < 0 ? QString() : valueOf(m_lines[size_t(at)]);
}

bool VornHttpHead::contains(QStringView titleCaseName) const
{
    return lineNamed(titleCaseName) >= 0;
}

bool VornHttpHead::contains(QLatin1String titleCaseName) const
{
    return lineNamed(titleCaseName) >= 0;
}

QString VornHttpHead::nameOf(const Line& line) const
{
    QString name(line.nameLength, Qt::Uninitialized);
    QChar* out = name.data();
    const char* bytes = m_bytes.data() + line.from;
    for (int at = 0; at < line.nameLength; ++at)
        out[at] = QLatin1Char(titleCaseAt(bytes, at));
    return name;
}

// The value's bytes run from behind the colon to the end of the line, its
// line end included, which trimming takes off with the spaces.
QString VornHttpHead::valueOf(const Line& line) const
{
    const int from = line.from + line.nameLength + 1;
    return QString::fromUtf8(m_bytes.data() + from, line.length - line.nameLength - 1).trimmed();
}
