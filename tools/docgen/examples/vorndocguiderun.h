#ifndef VORNDOCGUIDERUN_H
#define VORNDOCGUIDERUN_H

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

#include "vorndocguidecheck.h"

class VornDocHostOutput;

// The guide's code blocks are parts of the sample's files as they stand,
// so they run where they stand: in the staged sample installation (its
// posts `sample`, `modbus` and `coldroom` on the staged configuration, no
// device on the modbus post's port, a setting of it mistyped, no controller
// on the coldroom post's, and a post `guide` that sends `sample` a
// message), started, asked and stopped once. Each block
// has one row here, found by its file and a line it holds: what this run
// checks of it (a log line, an answer) and the test that checks the rest.
class VornDocGuideRun
{
public:
    struct Row
    {
        const char* file;
        // A line of the block, which tells it from the file's other blocks.
        const char* holds;
        // The post this run checks, and a log text of it (its start) or
        // a request to it ("GET /post/..."), or neither.
        const char* post;
        const char* logStart;
        const char* request;
        // "tst_name::function", or none.
        const char* checkedBy;
    };

    static const std::vector<Row>& rows();

    explicit VornDocGuideRun(QList<VornDocGuideCheck::Block> blocks);

    // What differs, each naming the guide's line; and, for the test's
    // output, how each block was checked.
    QStringList run();
    QStringList howChecked() const { return m_howChecked; }
    // The rows of the blocks, in the guide's order (null for a block with
    // none); known before the run.
    QList<const Row*> blockRows() const;

private:
    bool prepare(class ServiceTree& tree, quint16 controllerPort, QString& error) const;
    QStringList checkRow(const VornDocGuideCheck::Block& block, const Row& row, const VornDocHostOutput& output,
                         const QMap<QString, int>& answers);

    QList<VornDocGuideCheck::Block> m_blocks;
    QStringList m_howChecked;
};

#endif
