#ifndef VORNBYTEARRAYPROPITR_H
#define VORNBYTEARRAYPROPITR_H

#include <QScriptClassPropertyIterator>

// Walks the index names of a ByteArray, "0" up to its last index, in
// ascending order; the named properties are never listed.
class VornByteArrayPropItr : public QScriptClassPropertyIterator
{
public:
    explicit VornByteArrayPropItr(const QScriptValue& object);

    bool hasNext() const override;
    void next() override;
    bool hasPrevious() const override;
    void previous() override;
    void toFront() override;
    void toBack() override;
    QScriptString name() const override;
    uint id() const override;

private:
    int size() const;

    int index = 0;
    int lastIndex = -1;
};

#endif
