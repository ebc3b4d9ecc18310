/*
 * Decides which surroundings a page's examples run in and builds them. One table maps pages and
 * folders to the name of a kind, a second maps that name to a function creating the fixture, so a
 * page goes through kindOf() and the result through make(). The two tables are tied by the names
 * alone: a kind used in the first has to be in the second, or make() returns null. The list of
 * joined folders is separate from both.
 */
#include "vorndocfixtures.h"

#include <functional>
#include <vector>

#include "vorndocfixture.h"
#include "vorndocsamplefixture.h"
#include "vorndocserialfixture.h"
#include "vorndocdaqfixture.h"
#include "vorndocextuifixture.h"
#include "vorndochidfixture.h"
#include "vorndockkmfixture.h"
#include "vorndocldapfixture.h"
#include "vorndocnetworkfixture.h"
#include "vorndocphpfixture.h"
#include "vorndocplayerfixture.h"
#include "vorndocsoundfixture.h"

namespace {

struct Row
{
    // A page, or a folder written without a slash at its end, since covers() adds one.
    const char* pages;
    const char* kind;
};

// A page or folder and its fixture kind. A page whose examples need a peer
// (a database, a directory, a device) gets a row of its own with a kind
// below that starts the peer.
const std::vector<Row>& rows()
{
    // The order of the rows does not matter, because the longest matching path wins. A row for a
    // folder also holds for the pages below it unless a longer row covers them.
    static const std::vector<Row> table = {
        {"docs/reference", "sample"},
        {"docs/reference/desktop", "desktop"},
        {"docs/reference/host/QSerial.md", "serial"},
        {"docs/reference/host/Serial.md", "serial"},
        {"docs/reference/host/SerialTaskWrap.md", "serial"},
        {"docs/reference/plugins/PluginAdvantech", "daq"},
        {"docs/reference/plugins/PluginExtUi", "extui"},
        {"docs/reference/plugins/PluginHID", "hid"},
        {"docs/reference/plugins/PluginKKM", "kkm"},
        {"docs/reference/plugins/PluginLDAP", "ldap"},
        {"docs/reference/plugins/PluginNetwork", "network"},
        {"docs/reference/plugins/PluginPHP", "php"},
        {"docs/reference/plugins/PluginPing", "network"},
        {"docs/reference/plugins/PluginPlayer", "player"},
        {"docs/reference/plugins/PluginSound", "sound"},
        {"docs/reference/plugins/PluginWebkit", "desktop"},
    };
    return table;
}

struct Kind
{
    const char* name;
    // Creates a new fixture on each call, owned by the caller.
    std::function<std::unique_ptr<VornDocFixture>()> make;
};

const std::vector<Kind>& kindTable()
{
    static const std::vector<Kind> table = {
        {"sample", [] { return std::make_unique<VornDocSampleFixture>(VornDocFixture::Edition::Service); }},
        {"desktop", [] { return std::make_unique<VornDocSampleFixture>(VornDocFixture::Edition::Desktop); }},
        {"serial", [] { return std::make_unique<VornDocSerialFixture>(); }},
        {"daq", [] { return std::make_unique<VornDocDaqFixture>(); }},
        {"extui", [] { return std::make_unique<VornDocExtUiFixture>(); }},
        {"hid", [] { return std::make_unique<VornDocHidFixture>(); }},
        {"kkm", [] { return std::make_unique<VornDocKkmFixture>(); }},
        {"ldap", [] { return std::make_unique<VornDocLdapFixture>(); }},
        {"network", [] { return std::make_unique<VornDocNetworkFixture>(); }},
        {"php", [] { return std::make_unique<VornDocPhpFixture>(); }},
        {"player", [] { return std::make_unique<VornDocPlayerFixture>(); }},
        {"sound", [] { return std::make_unique<VornDocSoundFixture>(); }},
    };
    return table;
}

bool covers(const QString& row, const QString& page)
{
    // The added slash keeps a folder from covering a neighbour whose name merely begins the same:
    // "docs/reference/host" covers "docs/reference/host/Timer.md" but not
    // "docs/reference/hosting.md".
    return page == row || page.startsWith(row + QLatin1Char('/'));
}

}  // namespace

const QStringList& VornDocFixtures::joinedFolders()
{
    static const QStringList folders = {
        QStringLiteral("docs/reference/host"),
        QStringLiteral("docs/reference/bases"),
        QStringLiteral("docs/reference/desktop"),
        QStringLiteral("docs/reference/plugins"),
    };
    return folders;
}

// Narrower than having a kind: a page directly in "docs/reference" gets the kind "sample" but is
// not joined.
bool VornDocFixtures::joined(const QString& page)
{
    for (const QString& folder : joinedFolders()) {
        if (covers(folder, page))
            return true;
    }
    return false;
}

QString VornDocFixtures::kindOf(const QString& page)
{
    QString kind;
    int longest = -1;
    for (const Row& row : rows()) {
        const QString pages = QLatin1String(row.pages);
        // For "docs/reference/plugins/PluginKKM/A.md" both "docs/reference" (14 characters) and
        // the PluginKKM folder (32) match, and the longer one gives "kkm". A page outside
        // "docs/reference" matches no row and gets an empty kind.
        if (covers(pages, page) && pages.size() > longest) {
            longest = pages.size();
            kind = QLatin1String(row.kind);
        }
    }
    return kind;
}

QStringList VornDocFixtures::kinds()
{
    QStringList names;
    for (const Kind& kind : kindTable())
        names << QLatin1String(kind.name);
    return names;
}

std::unique_ptr<VornDocFixture> VornDocFixtures::make(const QString& kind)
{
    for (const Kind& entry : kindTable()) {
        if (kind == QLatin1String(entry.name))
            return entry.make();
    }
    // Reached for a name not in the table, which includes the empty kind of an uncovered page;
    // callers have to check for null.
    return nullptr;
}
