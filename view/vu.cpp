// The text view's life: settings read and written back, the font, messages.
#include "view/vu.h"

#include <QPalette>

#include "document/doc.h"
#include "document/line_number.h"
#include "platform/messages.h"
#include "platform/profile.h"

CVu::CVu(QWidget* parent) : CView(parent)
{
    m_bLineNumber = GetProfileInt(Settings::LineNumber);
    g_bCountFromOne = GetProfileInt(Settings::CountFromOne) ? 1 : 0;
    // The text area repaints fully on every resize (the framework's view does)
    // and shows an I-beam over a window-coloured background.
    ClientWidget()->setCursor(Qt::IBeamCursor);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, GetSysColor(COLOR_WINDOW));
    setPalette(pal);
    setAutoFillBackground(true);
    OnCreate();
    FollowColourRules();
    SetUpOverview();
}

CVu::~CVu()
{
    WriteProfileInt(Settings::LineNumber, m_bLineNumber);
    WriteProfileInt(Settings::CountFromOne, g_bCountFromOne);
    m_font.DeleteObject();
}

CDoc* CVu::GetDocument() const { return static_cast<CDoc*>(m_pDocument); }

Encoding CVu::TextEncoding() const
{
    const CDoc* doc = GetDocument();
    return doc ? doc->GetEncoding() : Encoding::Cp932;
}

void CVu::OnCreate()
{
    const std::string face = GetProfileString(Settings::FaceName);
    const int size = GetProfileInt(Settings::PointSize);
    // On failure the view measures and draws with the DC's default font.
    if (!m_font.CreatePointFont(size, face.c_str()))
        ErrorBox("couldn't create font");
}
