#ifndef VORNDOCEXAMPLERUN_H
#define VORNDOCEXAMPLERUN_H

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

#include "vorndocexample.h"
#include "vorndocexampleverdict.h"

class VornDocFixture;
class VornDocStagedHost;

// The examples of one fixture kind run in one staged host, each in a post
// of its own (a fresh engine, named after its page): an example that
// shows requests is its post's cmd script and gets them once every post
// has started, any other is its post's init script. Then the run waits
// until each shown result came or the bound passed.
class VornDocExampleRun
{
public:
    // The time the results an example shows may take to come once every
    // post started and the requests were answered.
    static constexpr int kBoundMs = 15000;

    VornDocExampleRun(std::unique_ptr<VornDocFixture> fixture, QList<VornDocExample> examples, int boundMs = kBoundMs);
    ~VornDocExampleRun();

    // The messages of what differs, each naming the page's line.
    QStringList run();

private:
    // The posts of the examples; what could not be added.
    QStringList addPosts(VornDocStagedHost& host);
    QMap<int, VornDocExampleVerdict::Answer> ask(const VornDocExample& example, const QString& post, quint16 port) const;
    // The verdicts on the output so far; true when every one is settled.
    bool judge(VornDocStagedHost& host, QStringList& failures) const;

    std::unique_ptr<VornDocFixture> m_fixture;
    QList<VornDocExample> m_examples;
    int m_boundMs;
    QStringList m_postNames;
    QList<QMap<int, VornDocExampleVerdict::Answer>> m_answers;
};

#endif
