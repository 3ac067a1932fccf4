// The font chooser of the view: a face list and a size list, each with an edit
// line above it, a sample and a short description of the face; no styles and
// no effects. The answer is a face name and a size in tenths of a point.
#pragma once

#include <QFont>

#include "platform/dialog.h"

class CFontList;
class CFontSample;

class CFontDialogX : public CDialog {
    Q_OBJECT
public:
    // The initial choice: the family that font resolves to, at tenths of a
    // point; no choice when the font is null or tenths is not positive.
    CFontDialogX(const QFont* initial, int tenths, QWidget* parent = nullptr);

    QString GetFaceName() const;
    int GetSize() const;  // tenths of a point; 0 while the size box holds none

protected:
    bool OnInitDialog() override;
    void OnOK() override;

private:
    void FaceChanged();
    void Refresh();

    CFontList* m_pFaces;
    CFontList* m_pSizes;
    CFontSample* m_pSample;
    QString m_strInitialFace;
    int m_nInitialSize;
};
