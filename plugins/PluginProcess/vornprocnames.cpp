/*
 * Translates between QProcess and QIODevice numbers and the names scripts use, by linear search in
 * small constant tables. Reading a number goes through nameOf(), which has a fallback name for
 * each table; writing a name goes through valueOf(), which reports an unknown one as -1. The
 * refusal texts go through Qt's translation and describe the names that can be written.
 */
#include "vornprocnames.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

struct Name
{
    const char* text;
    int value;
};

// The numbers in these tables equal Qt's enum values, so a cast between enum and int is enough on
// either side.
const Name kStates[] = {{"NotRunning", 0}, {"Starting", 1}, {"Running", 2}};
const Name kErrors[] = {{"FailedToStart", 0}, {"Crashed", 1}, {"Timedout", 2}, {"ReadError", 3}, {"WriteError", 4}};
const Name kExitStatuses[] = {{"NormalExit", 0}, {"CrashExit", 1}};
// These are flag bits, but a text is matched as one whole name: "Append" gives 4, while
// "WriteOnly|Append" gives -1.
const Name kOpenModes[] = {{"NotOpen", 0}, {"ReadOnly", 1}, {"WriteOnly", 2}, {"ReadWrite", 3},
                           {"Append", 4}, {"Truncate", 8}, {"Text", 16}, {"Unbuffered", 32}};
// ForwardedChannels (2) also names every value outside the table.
const Name kChannelModes[] = {{"SeparateChannels", 0}, {"MergedChannels", 1}, {"ForwardedChannels", 2},
                              {"ForwardedOutputChannel", 3}, {"ForwardedErrorChannel", 4}};
const Name kChannels[] = {{"StandardOutput", 0}, {"StandardError", 1}};

// Taking the array by reference lets the compiler deduce N, so the loop covers the whole table and
// a new row needs no count changed.
template <size_t N>
QString nameOf(const Name (&table)[N], int value, const char* other)
{
    for (const Name& name : table) {
        if (name.value == value)
            return QLatin1String(name.text);
    }
    return QLatin1String(other);
}

template <size_t N>
int valueOf(const Name (&table)[N], const QString& text)
{
    for (const Name& name : table) {
        if (text.compare(QLatin1String(name.text), Qt::CaseInsensitive) == 0)
            return name.value;
    }
    // No table holds a negative value, so -1 can't be mistaken for a match.
    return -1;
}

QString translated(const char* text)
{
    // The Russian text is itself the lookup key: rewording it loses its translation until the
    // translation files follow.
    return QCoreApplication::translate("VORN_Proc", text);
}

} // namespace

QString VornProcNames::state(int value)
{
    return nameOf(kStates, value, "UnknownState");
}

QString VornProcNames::error(int value)
{
    return nameOf(kErrors, value, "UnknownError");
}

QString VornProcNames::exitStatus(int value)
{
    return nameOf(kExitStatuses, value, "UnknownStatus");
}

int VornProcNames::openMode(const QString& name)
{
    return valueOf(kOpenModes, name);
}

QString VornProcNames::openModeRefusal()
{
    // The names are written out here, so a change to kOpenModes needs the same change in this
    // text.
    return translated("может принимать значения 'NotOpen', 'ReadOnly','WriteOnly', 'ReadWrite','Append', "
                      "'Truncate','Text' или 'Unbuffered',");
}

QString VornProcNames::channelMode(int value)
{
    return nameOf(kChannelModes, value, "ForwardedChannels");
}

int VornProcNames::channelModeValue(const QString& name)
{
    return valueOf(kChannelModes, name);
}

QString VornProcNames::channelModeRefusal()
{
    QStringList names;
    for (const Name& name : kChannelModes)
        names << QStringLiteral("'%1'").arg(QLatin1String(name.text));
    // The literal is translated with its %1 still in place, and the names built from the table go
    // in afterwards.
    return translated("может принимать значения [%1]").arg(names.join(QStringLiteral(", ")));
}

QString VornProcNames::channel(int value)
{
    // Clamps before the lookup: 0 and below give "StandardOutput", 1 and above "StandardError".
    return nameOf(kChannels, value > 0 ? 1 : 0, "StandardOutput");
}

int VornProcNames::channelValue(const QString& name)
{
    return valueOf(kChannels, name);
}

QString VornProcNames::channelRefusal()
{
    return translated("может принимать значения 'StandardOutput' или 'StandardError'");
}
