#ifndef VORNDOCFIXTURES_H
#define VORNDOCFIXTURES_H

#include <QString>
#include <QStringList>

#include <memory>

class VornDocFixture;

// Which fixture the examples of a page run in, and which pages run at all.
// Pages are named by their path in the source tree
// ("docs/reference/host/Timer.md");
// a row names a page or a folder, and the longest row above a page holds.
class VornDocFixtures
{
public:
    VornDocFixtures() = delete;

    // The folders whose examples run and must give what they show. The
    // examples of the others are read and counted until their folder is
    // added here.
    static const QStringList& joinedFolders();
    static bool joined(const QString& page);

    // The fixture kind of a page: a name that make() takes.
    static QString kindOf(const QString& page);
    static QStringList kinds();
    static std::unique_ptr<VornDocFixture> make(const QString& kind);
};

#endif
