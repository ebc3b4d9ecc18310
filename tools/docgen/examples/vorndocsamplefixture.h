#ifndef VORNDOCSAMPLEFIXTURE_H
#define VORNDOCSAMPLEFIXTURE_H

#include "vorndocfixture.h"

// The sample installation around the examples, as the guide has it: the
// staged post `sample` (its requests /sample/… answered on the host's own
// port where a page shows 8080), every staged plug-in, and the files the
// pages name under the tree's folders (tools/docgen/examples/tree/).
class VornDocSampleFixture : public VornDocFixture
{
public:
    explicit VornDocSampleFixture(Edition edition)
        : m_edition(edition)
    {
    }

    Edition edition() const override { return m_edition; }
    bool prepare(VornDocStagedHost& host, quint16 port, QString& error) override;
    QList<VornDocExampleScript::Substitution> substitutions() const override;

private:
    Edition m_edition;
    quint16 m_port = 0;
};

#endif
