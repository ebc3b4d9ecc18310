/*
 * Turns QDir filter and sort values into names joined by `|` and back. The four public functions
 * pass one of two tables and its word for "everything" to the shared templates namesOf() and
 * parse(), so a flag missing from a table is neither shown nor understood.
 */
#include "vorndirflags.h"

#include <QDir>
#include <QStringList>

namespace {

struct FlagName
{
    const char* name;
    int value;
};

// In the order they are shown; a combined name stands beside its parts.
const FlagName kFilters[] = {
    {"Dirs", QDir::Dirs},           {"AllDirs", QDir::AllDirs},       {"Files", QDir::Files},
    {"Drives", QDir::Drives},       {"NoSymLinks", QDir::NoSymLinks}, {"NoDotAndDotDot", QDir::NoDotAndDotDot},
    {"NoDot", QDir::NoDot},         {"NoDotDot", QDir::NoDotDot},     {"AllEntries", QDir::AllEntries},
    {"Readable", QDir::Readable},   {"Writable", QDir::Writable},     {"Executable", QDir::Executable},
    {"Modified", QDir::Modified},   {"Hidden", QDir::Hidden},         {"System", QDir::System},
    {"CaseSensitive", QDir::CaseSensitive},
};

// "Name" adds nothing and is never shown.
const FlagName kSorts[] = {
    {"Time", QDir::Time},           {"Size", QDir::Size},         {"Unsorted", QDir::Unsorted},
    {"DirsFirst", QDir::DirsFirst}, {"Reversed", QDir::Reversed}, {"IgnoreCase", QDir::IgnoreCase},
    {"DirsLast", QDir::DirsLast},   {"LocaleAware", QDir::LocaleAware}, {"Type", QDir::Type},
    {"Name", QDir::Name},
};

// The name of every value, which then stands alone.
const char kNoFilter[] = "NoFilter";
const char kNoSort[] = "NoSort";
// -1 has every bit set, so namesOf() must catch it before its loop, where it would match every
// nonzero flag in the table.
constexpr int kEverything = -1;

template <size_t N>
QString namesOf(const FlagName (&table)[N], int value, const char* everything)
{
    if (value == kEverything)
        return QLatin1String(everything);
    QStringList names;
    for (const FlagName& flag : table) {
        // A flag shows when all its bits are set, so combined names appear with their parts: Dirs,
        // Files and Drives together also give `AllEntries`.
        if (flag.value != 0 && (value & flag.value) == flag.value)
            names << QLatin1String(flag.name);
    }
    return names.join(QLatin1Char('|'));
}

// Unknown names are skipped, and case and spaces count. Repeated or overlapping names change
// nothing, as values are or-ed: `Time|Size|Unsorted` gives 1 | 2 | 3 = 3.
template <size_t N>
int parse(const FlagName (&table)[N], const QString& text, const char* everything)
{
    const QStringList parts = text.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    if (parts.contains(QLatin1String(everything)))
        return kEverything;
    int value = 0;
    for (const QString& part : parts) {
        for (const FlagName& flag : table) {
            if (part == QLatin1String(flag.name))
                value |= flag.value;
        }
    }
    return value;
}

} // namespace

QString VornDirFlags::filterNames(int filter)
{
    return namesOf(kFilters, filter, kNoFilter);
}

int VornDirFlags::parseFilter(const QString& names)
{
    return parse(kFilters, names, kNoFilter);
}

QString VornDirFlags::sortNames(int sort)
{
    return namesOf(kSorts, sort, kNoSort);
}

int VornDirFlags::parseSort(const QString& names)
{
    return parse(kSorts, names, kNoSort);
}
