#ifndef VORNINDEXPROPITR_H
#define VORNINDEXPROPITR_H

#include <QScriptClassPropertyIterator>

// Walks the index names of an array-like object, "0" up to its count less
// one, in ascending order; a subclass says what the count is.
class VornIndexPropItr : public QScriptClassPropertyIterator
{
public:
    explicit VornIndexPropItr(const QScriptValue& object);

    bool hasNext() const override;
    void next() override;
    bool hasPrevious() const override;
    void previous() override;
    void toFront() override;
    void toBack() override;
    QScriptString name() const override;
    uint id() const override;

protected:
    // Read anew at every step, since the script may change it meanwhile;
    // negative when the object has nothing to walk.
    virtual int count() const = 0;

private:
    int index = 0;
    int last = -1;
};

#endif
