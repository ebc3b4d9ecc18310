#ifndef VORNUIGEOMETRY_H
#define VORNUIGEOMETRY_H

#include <QString>

struct VornUiState;

// The form's window geometry file: HOME/brand/postName/ui/<form>[-suffix].geometry,
// one QByteArray in a data stream of the Qt 4.0 format.
class VornUiGeometry
{
public:
    explicit VornUiGeometry(VornUiState& state) : m_state(state) {}

    void save() const;
    void restore() const;
    // The folder a "$cn" greeting names, created; false (after the text)
    // when a name is no single name or the folder cannot be made.
    bool setFolder(const QString& brand, const QString& postName) const;
    // A suffix of the file name; false (after the text) when it is no
    // single name.
    bool setSuffix(const QString& suffix) const;
    QString fileName() const;

    // One path element: no separator, no "..", so the files stay in the
    // user's folder whatever the peer sends.
    static bool isSingleName(const QString& name);

private:
    bool ready() const;
    VornUiState& m_state;
};

#endif
