/*
 * Runs the main window: builds menus, tool bar buttons and shortcuts from resource tables and
 * sends their commands along one route. An action kept by id in m_actions serves menu, button and
 * key alike. Triggering it calls OnCommand, which asks the route for the command's state and
 * carries it out only if enabled; the same question, asked at idle and when a menu opens, keeps
 * the actions up to date. LoadFrame must come first, since it builds the actions and then the
 * view. A filter on the whole application settles which keys go to commands and which to the
 * focused control.
 */
#include "platform/frame.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStyleOptionMenuItem>
#include <QToolButton>
#include <QUrl>

#include "res/resource.h"
#include "platform/document.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "platform/statusbar.h"
#include "platform/view.h"
#include "platform/winapp.h"

namespace {

// Whether w takes the key before the window's shortcuts, as it answers the
// toolkit's question before a key press.
bool ClaimsKey(QObject* w, const QKeyEvent& key)
{
    QKeyEvent ask(QEvent::ShortcutOverride, key.key(), key.modifiers(), key.text(), key.isAutoRepeat(), key.count());
    // Key events start out accepted, so without this every widget would seem to claim the key.
    ask.ignore();
    QCoreApplication::sendEvent(w, &ask);
    return ask.isAccepted();
}

int CommandOf(const QAction* action)
{
    // An action without data, such as a separator, reads as 0, which the menu code takes as no
    // command.
    return action ? action->data().toInt() : 0;
}

// Icon 128 in its drawn size and enlarged pixel for pixel for dense screens.
QIcon MainIcon(const char* const* xpm)
{
    QImage image(xpm);
    QIcon icon;
    for (int scale : {1, 2, 4})
        icon.addPixmap(QPixmap::fromImage(image.scaled(image.size() * scale, Qt::IgnoreAspectRatio,
                                                       Qt::FastTransformation)));
    return icon;
}

// A title shows "[*]" only when written twice: Qt takes it as the modified mark.
QString LiteralTitle(const std::string& text)
{
    return QString::fromUtf8(text.c_str()).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

}  // namespace

CToolBar::CToolBar(CFrameWnd* frame) : QToolBar(frame), m_pFrame(frame)
{
    // OnCmdMsg finds the bar by this name, and saveState and restoreState match bars by it.
    setObjectName(QString::number(AFX_IDW_TOOLBAR));
    setWindowTitle(frame->CommandTip(ID_VIEW_TOOLBAR));
    setIconSize(frame->Resources().toolBarImage);
}

bool CToolBar::LoadToolBar(int nIDResource)
{
    if (nIDResource != IDR_MAINFRAME)
        return false;
    const CFrameResources& res = m_pFrame->Resources();
    const QSize image = res.toolBarImage;
    QImage strip(res.toolBarImages);
    // The empty check comes first, as a zero width would divide by zero. A strip 160 pixels wide
    // with images 16 wide holds 10, so item.image may run from 0 to 9, and image 3 is cut out at x
    // = 48.
    if (image.isEmpty() || strip.isNull() || strip.width() % image.width() != 0 || strip.height() != image.height())
        return false;
    const int images = strip.width() / image.width();
    for (const ToolBarRes& item : res.toolBar) {
        if (item.id == MENU_SEPARATOR) {
            addSeparator();
            continue;
        }
        // The button shares the menu item's action, so one update enables or checks both. An item
        // whose command has no action yet fails the load, with the buttons before it already
        // added.
        QAction* action = m_pFrame->GetCommandAction(item.id);
        if (!action || item.image < 0 || item.image >= images)
            return false;
        action->setIcon(QIcon(QPixmap::fromImage(strip.copy(item.image * image.width(), 0, image.width(), image.height()))));
        addAction(action);
        if (QWidget* button = widgetForAction(action))
            button->installEventFilter(this);
    }
    return true;
}

void CToolBar::SetBarStyle(unsigned style)
{
    m_nStyle = style;
}

void CToolBar::EnableDocking()
{
    setAllowedAreas(Qt::AllToolBarAreas);
    setMovable(true);
    setFloatable(true);
}

bool CToolBar::eventFilter(QObject* watched, QEvent* e)
{
    auto* button = qobject_cast<QToolButton*>(watched);
    if (!button)
        return QToolBar::eventFilter(watched, e);
    switch (e->type()) {
    case QEvent::Enter:
        if (m_nStyle & CBRS_FLYBY)
            m_pFrame->SetMessageText(CommandOf(button->defaultAction()));
        break;
    case QEvent::Leave:
        if (m_nStyle & CBRS_FLYBY)
            m_pFrame->SetMessageText(AFX_IDS_IDLEMESSAGE);
        break;
    case QEvent::ToolTip:
        // Swallowed here, because the toolkit would otherwise show the action's tip by itself.
        if (!(m_nStyle & CBRS_TOOLTIPS))
            return true;
        break;
    default:
        break;
    }
    return QToolBar::eventFilter(watched, e);
}

void CMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const
{
    QMenu::initStyleOption(option, action);
    // The toolkit would add the command's first key to a text that names none.
    option->text = action->text();
}

CFrameWnd::CFrameWnd(const CFrameResources& resources) : m_res(resources) {}

// A command's string carries its status bar prompt in field 0 and its tool tip in field 1, which
// CommandTip reads.
QString CFrameWnd::CommandPrompt(int nID) const
{
    return QString::fromStdString(ResStringField(m_res.loadString(nID), 0));
}

QString CFrameWnd::CommandTip(int nID) const
{
    return QString::fromStdString(ResStringField(m_res.loadString(nID), 1));
}

CFrameWnd::~CFrameWnd()
{
    // The view goes with this window; its document must not keep it.
    if (m_pViewActive && m_pViewActive->GetDocument())
        m_pViewActive->GetDocument()->RemoveView(m_pViewActive);
}

bool CFrameWnd::LoadFrame(int nIDResource, CCreateContext* pContext)
{
    m_strTitle = ResStringField(m_res.loadString(nIDResource), 0);
    setWindowTitle(LiteralTitle(m_strTitle));
    if (nIDResource == IDR_MAINFRAME) {
        setWindowIcon(MainIcon(m_res.icon));
        // Dialogs show the program's icon too.
        if (QGuiApplication::windowIcon().isNull())
            QGuiApplication::setWindowIcon(windowIcon());
    }
    // The actions must exist before a tool bar is loaded, since LoadToolBar looks them up by id.
    BuildMenu(nIDResource);
    CREATESTRUCT cs;
    if (!PreCreateWindow(cs))
        return false;
    ApplyCreateStruct(cs);
    if (OnCreate(pContext) == -1)
        return false;
    // Set on the application, not on this window, so that the filter also sees keys bound for
    // child controls and modeless dialogs. Qt drops it when this window is deleted.
    QCoreApplication::instance()->installEventFilter(this);
    SetMessageText(AFX_IDS_IDLEMESSAGE);
    OnIdleUpdateCmdUI();
    return true;
}

bool CFrameWnd::PreCreateWindow(CREATESTRUCT& cs)
{
    (void)cs;
    return true;
}

int CFrameWnd::OnCreate(CCreateContext* pContext)
{
    // A window without a view is allowed: creation succeeds and the active view stays null. A view
    // function that returns null makes LoadFrame fail instead.
    if (!pContext || !pContext->m_pNewView)
        return 0;
    CView* view = pContext->m_pNewView(this);
    if (!view)
        return -1;
    if (pContext->m_pCurrentDoc)
        pContext->m_pCurrentDoc->AddView(view);
    // The window owns the view from here on and deletes it with its other children.
    setCentralWidget(view);
    m_pViewActive = view;
    return 0;
}

void CFrameWnd::BuildMenu(int nIDResource)
{
    if (nIDResource != IDR_MAINFRAME)
        return;
    // The table is flat: menu is the pop-up being filled, and MENU_END steps back to parent. Only
    // one inner level is remembered, so the end of a radio pop-up returns to the pop-up around it,
    // and the next end leaves none open; items before another pop-up are then passed over.
    QMenu* menu = nullptr;
    QMenu* parent = nullptr;        // the pop-up that holds the open inner one
    QActionGroup* radio = nullptr;  // the open inner pop-up's radio items
    for (const MenuRes& item : m_res.menu) {
        if (item.id == MENU_POPUP || item.id == MENU_RADIO_POPUP) {
            const QString text = QString::fromUtf8(item.text);
            if (item.id == MENU_RADIO_POPUP && menu) {
                parent = menu;
                menu = new CMenu(text, parent);
                parent->addMenu(menu);
                radio = new QActionGroup(menu);
            } else {
                menu = new CMenu(text, this);
                menuBar()->addMenu(menu);
            }
            // Brings the items up to date just before they are drawn, without waiting for an idle
            // pass.
            connect(menu, &QMenu::aboutToShow, this, [this, menu] { UpdateMenu(menu); });
            connect(menu, &QMenu::hovered, this, [this](QAction* a) {
                if (int id = CommandOf(a))
                    SetMessageText(id);
            });
            connect(menu, &QMenu::aboutToHide, this, [this] { SetMessageText(AFX_IDS_IDLEMESSAGE); });
        } else if (item.id == MENU_END) {
            menu = parent;
            parent = nullptr;
            radio = nullptr;
        } else if (item.id == MENU_SEPARATOR) {
            if (menu)
                menu->addSeparator();
        } else if (menu) {
            QAction* action = MakeCommandAction(item.id, item.text);
            if (radio) {
                action->setCheckable(true);
                radio->addAction(action);
            }
            menu->addAction(action);
            if (item.id == ID_FILE_MRU_FILE1) {
                // The further entries of the recent-file list wait hidden behind the first.
                m_strMRUPlaceholder = item.text;
                for (int id = ID_FILE_MRU_FILE1 + 1; id <= ID_FILE_MRU_LAST; ++id) {
                    QAction* entry = MakeCommandAction(id, "");
                    entry->setVisible(false);
                    menu->addAction(entry);
                }
            }
        }
    }
    // Collected by command first, because setShortcuts replaces the whole list: setting two keys
    // one after the other would keep only the second.
    std::map<int, QList<QKeySequence>> keys;
    for (const AccelRes& accel : m_res.keys)
        keys[accel.id].append(QKeySequence(QString::fromLatin1(accel.key), QKeySequence::PortableText));
    for (auto& [id, sequences] : keys) {
        // A key whose command stands in no menu still needs an action; the one made here has no
        // text and hangs on the window alone.
        QAction* action = GetCommandAction(id);
        if (!action)
            action = MakeCommandAction(id, "");
        action->setShortcuts(sequences);
    }
}

QAction* CFrameWnd::MakeCommandAction(int nID, const char* text)
{
    auto* action = new QAction(QString::fromUtf8(text), this);
    action->setData(nID);
    action->setToolTip(CommandTip(nID));
    // The keys also work while a modeless dialog of this window has the focus.
    action->setShortcutContext(Qt::ApplicationShortcut);
    action->setIconVisibleInMenu(false);
    connect(action, &QAction::triggered, this, [this, nID] { OnCommand(nID); });
    addAction(action);
    // A later item with the same id takes this place, so lookups, shortcuts and idle updates go to
    // the later action; the earlier one is refreshed when its menu opens.
    m_actions[nID] = action;
    return action;
}

QAction* CFrameWnd::GetCommandAction(int nID) const
{
    auto it = m_actions.find(nID);
    return it == m_actions.end() ? nullptr : it->second;
}

bool CFrameWnd::OnCmdMsg(int nID, CCmdUI* pUI)
{
    QWidget* bar = nullptr;
    if (nID == ID_VIEW_TOOLBAR)
        bar = findChild<QToolBar*>(QString::number(AFX_IDW_TOOLBAR));
    else if (nID == ID_VIEW_STATUS_BAR)
        bar = GetMessageBar();
    // A bar that was not created leaves the command unhandled, so it shows as disabled unless the
    // application takes it.
    if (!bar)
        return false;
    // isHidden tells whether the bar itself was hidden. isVisible would also be false while the
    // window around it is not yet shown.
    if (pUI)
        pUI->SetCheck(bar->isHidden() ? 0 : 1);
    else
        ShowControlBar(bar, bar->isHidden());
    return true;
}

bool CFrameWnd::RouteCmdMsg(int nID, CCmdUI* pUI)
{
    if (CView* view = GetActiveView(); view && view->OnCmdMsg(nID, pUI))
        return true;
    if (CDocument* doc = GetActiveDocument(); doc && doc->OnCmdMsg(nID, pUI))
        return true;
    if (OnCmdMsg(nID, pUI))
        return true;
    CWinApp* app = AfxGetApp();
    return app && app->OnCmdMsg(nID, pUI);
}

bool CFrameWnd::OnCommand(int nID)
{
    // Asked again at the moment of delivery, because the action's enabled state may be older than
    // the last change in the document or view, and a posted command does not look at the action at
    // all.
    CCmdUI state(nID);
    if (!RouteCmdMsg(nID, &state) || !state.m_bEnabled)
        return false;
    RouteCmdMsg(nID, nullptr);
    return true;
}

void CFrameWnd::PostCommand(int nID)
{
    // Queued, so the command runs after the present event handler has returned. Qt discards the
    // call if this window is deleted before that.
    QMetaObject::invokeMethod(this, [this, nID] { OnCommand(nID); }, Qt::QueuedConnection);
}

void CFrameWnd::PostClose()
{
    QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

void CFrameWnd::DestroyWindow()
{
    if (m_bDestroyed)
        return;
    // Set before anything else, so that a close arriving during the steps below does not run them
    // twice.
    m_bDestroyed = true;
    CWinApp* app = AfxGetApp();
    bool main = app && app->m_pMainWnd == this;
    // Comes before OnDestroy, so that what OnDestroy writes falls after it. OnDestroy in turn runs
    // before hide and still finds the window as the user left it.
    if (main)
        app->BeginExitWrites();
    OnDestroy();
    hide();
    if (main)
        AfxPostQuitMessage(0);
}

void CFrameWnd::closeEvent(QCloseEvent* e)
{
    e->accept();
    DestroyWindow();
}

void CFrameWnd::UpdateCommandAction(int nID, QAction* action)
{
    CCmdUI state(nID);
    // A command that no target takes is disabled, whatever its state object says.
    bool enabled = RouteCmdMsg(nID, &state) && state.m_bEnabled;
    bool checked = state.m_nCheck != 0;
    if (action->isEnabled() != enabled)
        action->setEnabled(enabled);
    // A radio item stays checkable: its group shows which one is checked.
    if (action->isCheckable() != checked && !action->actionGroup())
        action->setCheckable(checked);
    // Follows the change of checkable, since an action that is not checkable shows no check.
    // setChecked does not emit triggered, so the command does not run.
    if (action->isChecked() != checked)
        action->setChecked(checked);
    if (state.m_bText && action->text() != QString::fromUtf8(state.m_strText))
        action->setText(QString::fromUtf8(state.m_strText));
}

void CFrameWnd::UpdateMenu(QMenu* menu)
{
    const QList<QAction*> actions = menu->actions();
    if (actions.contains(GetCommandAction(ID_FILE_MRU_FILE1)))
        UpdateRecentFileMenu();
    for (QAction* action : actions)
        if (int id = CommandOf(action))
            UpdateCommandAction(id, action);
}

void CFrameWnd::UpdateRecentFileMenu()
{
    CWinApp* app = AfxGetApp();
    CRecentFileList* list = app ? app->GetRecentFileList() : nullptr;
    int count = list ? list->GetCount() : 0;
    // With 3 files, entries 0 to 2 show their names and the rest are hidden. With none, entry 0
    // stays visible with the placeholder text, so the menu keeps its place for the list.
    for (int i = 0; ID_FILE_MRU_FILE1 + i <= ID_FILE_MRU_LAST; ++i) {
        QAction* entry = GetCommandAction(ID_FILE_MRU_FILE1 + i);
        if (!entry)
            continue;
        if (i < count)
            entry->setText(QString::fromUtf8(list->GetMenuText(i).c_str()));
        else if (i == 0)
            entry->setText(QString::fromUtf8(m_strMRUPlaceholder.c_str()));
        entry->setVisible(i < count || i == 0);
    }
}

void CFrameWnd::OnIdleUpdateCmdUI()
{
    // The window object outlives DestroyWindow, but its commands are no longer asked for their
    // state.
    if (m_bDestroyed)
        return;
    for (auto& [id, action] : m_actions)
        UpdateCommandAction(id, action);
}

void CFrameWnd::InitialUpdateFrame(CDocument* pDoc, bool makeVisible)
{
    if (pDoc && GetActiveView() && GetActiveView()->GetDocument() == pDoc)
        GetActiveView()->OnInitialUpdate();
    if (makeVisible)
        ActivateFrame();
}

void CFrameWnd::ActivateFrame()
{
    // Only a minimized window goes through showNormal, which would take a maximized one out of
    // that state.
    if (isMinimized())
        showNormal();
    else if (!isVisible())
        show();
    raise();
    activateWindow();
    if (CView* view = GetActiveView())
        view->ClientWidget()->setFocus();
}

void CFrameWnd::OnUpdateFrameTitle(const std::string& docTitle)
{
    setWindowTitle(LiteralTitle(docTitle.empty() ? m_strTitle : docTitle + " - " + m_strTitle));
}

CView* CFrameWnd::GetActiveView() const
{
    return m_pViewActive;
}

CDocument* CFrameWnd::GetActiveDocument() const
{
    return m_pViewActive ? m_pViewActive->GetDocument() : nullptr;
}

CStatusBar* CFrameWnd::GetMessageBar() const
{
    // Looked up on each call, so there is no pointer to go stale; the result is null until a
    // status bar with this name exists, and callers must check.
    return findChild<CStatusBar*>(QString::number(AFX_IDW_STATUS_BAR));
}

void CFrameWnd::SetMessageText(int nID)
{
    CStatusBar* bar = GetMessageBar();
    if (!bar)
        return;
    // The idle message is used whole, while a command's string is split and only its prompt shown.
    bar->SetPaneText(kPromptPane, nID == AFX_IDS_IDLEMESSAGE ? QString::fromUtf8(m_res.loadString(nID)) : CommandPrompt(nID),
                     false);
}

void CFrameWnd::DragAcceptFiles(bool accept)
{
    setAcceptDrops(accept);
}

void CFrameWnd::dragEnterEvent(QDragEnterEvent* e)
{
    // Without an accepted enter event the toolkit delivers no drop, so a drag without local files
    // ends here.
    for (const QUrl& url : e->mimeData()->urls()) {
        if (url.isLocalFile()) {
            e->acceptProposedAction();
            return;
        }
    }
}

void CFrameWnd::dropEvent(QDropEvent* e)
{
    if (OnDropFiles(e->mimeData()))
        e->acceptProposedAction();
}

bool CFrameWnd::OnDropFiles(const QMimeData* data)
{
    // One document at a time: the first local file of the drop is opened.
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        activateWindow();
        // The path goes on in the file system's encoding. The result of the open is not asked for:
        // the drop counts as taken even if the file cannot be opened.
        if (CWinApp* app = AfxGetApp())
            app->OpenDocumentFile(QFile::encodeName(url.toLocalFile()).constData());
        return true;
    }
    return false;
}

uint32_t CFrameWnd::GetWindowHandle() const
{
    // winId creates the native window if there is none yet. X window ids fit into 32 bits.
    return static_cast<uint32_t>(winId());
}

CRect CFrameWnd::GetWindowRect() const
{
    QRect r = frameGeometry();
    // Right and bottom lie one past the last pixel: x 100 and width 800 give 900, where
    // QRect::right() would say 899.
    return CRect{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
}

void CFrameWnd::ApplyCreateStruct(const CREATESTRUCT& cs)
{
    if (cs.cx != CW_USEDEFAULT && cs.cy != CW_USEDEFAULT) {
        resize(cs.cx, cs.cy);
        // resize sets the size without the window manager's frame, so the wanted outer size is
        // kept for FitFrameSize to correct.
        m_frameSizePending = QSize(cs.cx, cs.cy);
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Three quarters of the usable screen: 1920 by 1080 gives 1440 by 810. Nothing is left
        // pending, as no exact outer size was asked for.
        QSize avail = screen->availableGeometry().size();
        resize(avail.width() * 3 / 4, avail.height() * 3 / 4);
    }
    if (cs.x != CW_USEDEFAULT && cs.y != CW_USEDEFAULT)
        move(cs.x, cs.y);
}

void CFrameWnd::FitFrameSize()
{
    // The stored size is the whole window; the window manager's frame is known
    // only once the window is on the screen, and then comes off the size asked for.
    if (!m_frameSizePending.isValid() || !isVisible())
        return;
    QSize margins = frameGeometry().size() - size();
    // No margins yet means the frame is not known, so the size stays pending for a later event.
    // With 800 by 600 stored and margins of 10 by 30, the window is resized to 790 by 570.
    if (margins.width() <= 0 && margins.height() <= 0)
        return;
    QSize target = m_frameSizePending - margins;
    // Cleared before resize, whose own Resize event comes back to this method.
    m_frameSizePending = QSize();
    resize(target);
}

bool CFrameWnd::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::StatusTip:
        // Prompts go to pane 0 only; a status message would hide the panes.
        return true;
    case QEvent::Show:
    case QEvent::Move:
    case QEvent::Resize:
        FitFrameSize();
        break;
    case QEvent::WindowActivate:
        FitFrameSize();
        // Activation is the last try. A size still pending after it would undo a later resize by
        // the user.
        m_frameSizePending = QSize();
        break;
    default:
        break;
    }
    return QMainWindow::event(e);
}

void CFrameWnd::GiveKeysPriority(int nID)
{
    m_priorityKeys.insert(nID);
}

bool CFrameWnd::OwnsWidget(const QWidget* w) const
{
    // Climbs from a window to the window of its parent, so a control in a modeless dialog counts
    // as owned when the dialog's parent chain leads here.
    for (const QWidget* top = w->window(); top; top = top->parentWidget() ? top->parentWidget()->window() : nullptr)
        if (top == this)
            return true;
    return false;
}

bool CFrameWnd::eventFilter(QObject* watched, QEvent* e)
{
    // A key the focused control does not claim goes to the command's
    // shortcut. The state of the commands on the key is brought up to date
    // first: the idle pass that keeps it may not have run since the key
    // before, which may have enabled them (Shift+Up, then Ctrl+C, in one
    // burst of input).
    if (e->type() == QEvent::ShortcutOverride && watched->isWidgetType()
        && OwnsWidget(static_cast<QWidget*>(watched))) {
        QKeySequence pressed(static_cast<QKeyEvent*>(e)->keyCombination());
        for (auto& [id, action] : m_actions)
            if (action->shortcuts().contains(pressed))
                UpdateCommandAction(id, action);
        // Stopping the event unaccepted keeps the focused control from claiming the key, so the
        // shortcut gets it. A disabled command has no such priority and leaves the control its
        // say.
        for (int id : m_priorityKeys) {
            QAction* action = GetCommandAction(id);
            if (action && action->isEnabled() && action->shortcuts().contains(pressed))
                return true;
        }
    }
    // An accelerator key belongs to its command even while the command is
    // disabled: the toolkit would hand it to the view as a plain key press.
    // Only a key the focused control claims for itself stays its own (a
    // text field's Copy and Cut, the match list's Copy).
    if (e->type() == QEvent::KeyPress && watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
        const auto* key = static_cast<QKeyEvent*>(e);
        QKeySequence pressed(key->keyCombination());
        // Only disabled commands matter here, as an enabled one's shortcut takes the key before it
        // becomes a key press. True swallows the key; false lets the control that claims it have
        // it.
        for (auto& [id, action] : m_actions)
            if (!action->isEnabled() && action->shortcuts().contains(pressed))
                return !ClaimsKey(watched, *key);
    }
    return QMainWindow::eventFilter(watched, e);
}

void CFrameWnd::DockControlBar(CToolBar* bar)
{
    addToolBar(Qt::TopToolBarArea, bar);
}

void CFrameWnd::ShowControlBar(QWidget* bar, bool show)
{
    bar->setVisible(show);
}

void CFrameWnd::LoadBarState(const char* name)
{
    // restoreState matches bars by object name, so they must exist before this call. The layout is
    // binary, hence Base64 in the profile.
    std::string state = GetProfileString(name, Settings::BarLayoutKey);
    if (!state.empty())
        restoreState(QByteArray::fromBase64(QByteArray::fromStdString(state)));
    // The saved layout does not cover the status bar, so it has its own entry. The default of -1
    // means nothing was stored, and the bar then stays as it is.
    int statusBar = GetProfileInt(name, Settings::StatusBarKey, -1);
    if (CStatusBar* bar = GetMessageBar(); bar && statusBar >= 0)
        bar->setVisible(statusBar != 0);
}

void CFrameWnd::SaveBarState(const char* name) const
{
    WriteProfileString(name, Settings::BarLayoutKey, saveState().toBase64().constData());
    if (CStatusBar* bar = GetMessageBar())
        WriteProfileInt(name, Settings::StatusBarKey, bar->isHidden() ? 0 : 1);
}
