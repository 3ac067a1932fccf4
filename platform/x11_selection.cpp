/*
 * Answers paste requests for large formats ahead of Qt, by filtering the xcb events that reach the
 * application. ServeInPieces records the content and its byte lookup for one of two selections. A
 * later request that qualifies makes Request announce INCR on the reader's window, notify the
 * reader and file a Transfer under that window. Each deletion of the property there drives
 * Progress, which writes the next piece, until an empty write removes the entry. Events for which
 * the filter returns false carry on to Qt.
 */
#include "platform/x11_selection.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QHash>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace {

constexpr int kPiece = 256 * 1024;
constexpr int kStallMs = 5000;  // a reader that takes no piece for so long has gone

// One reader taking a text in pieces: each time it deletes the property, the
// next piece goes there; an empty one ends the transfer.
struct Transfer {
    xcb_atom_t property = XCB_NONE;
    xcb_atom_t type = XCB_NONE;
    // Held by the transfer itself, so a Serve call for new content midway does not change what
    // this reader gets.
    QByteArray bytes;  // shares the content's bytes
    qsizetype sent = 0;
    // deleteLater, because the timeout handler erases the transfer while this very timer is still
    // emitting its signal.
    std::unique_ptr<QTimer, void (*)(QTimer*)> stall{nullptr, [](QTimer* t) { t->deleteLater(); }};
};

class CSelectionServer : public QAbstractNativeEventFilter {
public:
    explicit CSelectionServer(xcb_connection_t* c) : m_c(c)
    {
        m_clipboard = Atom("CLIPBOARD");
        m_utf8String = Atom("UTF8_STRING");
        m_incr = Atom("INCR");
        m_motifTemporary = Atom("CLIP_TEMPORARY");
    }

    void Serve(QClipboard::Mode mode, const QMimeData* content, SelectionBytes bytes)
    {
        // Slot 1 is the primary selection and slot 0 takes every other mode; Request indexes the
        // same way.
        Served& s = m_served[mode == QClipboard::Selection];
        s.content = content;
        s.bytes = std::move(bytes);
        s.targets.clear();
        for (const QString& mime : content->formats())
            s.targets.insert(Atom(mime.toLatin1()), mime);
        // Added even if the content lists no plain text: the byte lookup then gives null and
        // Request declines.
        s.targets.insert(m_utf8String, QStringLiteral("text/plain"));
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override
    {
        (void)result;
        if (eventType != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        // The top bit only marks events that came through SendEvent, so it is masked off before
        // the type is compared.
        switch (event->response_type & 0x7F) {
        case XCB_SELECTION_REQUEST: return Request(reinterpret_cast<xcb_selection_request_event_t*>(event));
        case XCB_PROPERTY_NOTIFY: return Progress(reinterpret_cast<xcb_property_notify_event_t*>(event));
        default: return false;
        }
    }

private:
    struct Served {
        // Turns null when the content is destroyed, which keeps Request from calling bytes after
        // that.
        QPointer<const QMimeData> content;
        SelectionBytes bytes;
        QHash<xcb_atom_t, QString> targets;  // and the MIME name of each
    };

    // The first lookup of a name waits for a round trip to the X server; later ones come from
    // m_atoms. A failure gives XCB_NONE and is not kept, so the next call asks again.
    xcb_atom_t Atom(const QByteArray& name)
    {
        if (const auto known = m_atoms.constFind(name); known != m_atoms.cend())
            return *known;
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, static_cast<uint16_t>(name.size()), name.constData()),
                                  nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        if (atom != XCB_NONE)
            m_atoms.insert(name, atom);
        return atom;
    }

    // A request for one of our texts of more than a piece starts a transfer;
    // anything else goes on to the toolkit.
    bool Request(const xcb_selection_request_event_t* req)
    {
        const bool primary = req->selection == XCB_ATOM_PRIMARY;
        if (!primary && req->selection != m_clipboard)
            return false;
        const Served& s = m_served[primary];
        // Old-style requestors may name no property; by convention the target atom then serves as
        // one.
        const xcb_atom_t property = req->property == XCB_NONE ? req->target : req->property;
        const auto target = s.targets.constFind(req->target);
        // m_transfers holds one transfer per window, so a second request from a window still being
        // served goes to the toolkit.
        if (!s.content || target == s.targets.cend() || property == m_motifTemporary
            || m_transfers.count(req->requestor))
            return false;
        const QByteArray* bytes = s.bytes(*target);
        // A text of exactly 262144 bytes stays with the toolkit; one byte more takes two pieces
        // and the empty end.
        if (!bytes || bytes->size() <= kPiece)
            return false;

        // Must come before the notify: a deletion made before we listen would go unseen, and the
        // transfer would stall.
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_c, req->requestor, XCB_CW_EVENT_MASK, &mask);
        // The size is a lower bound, as the protocol has it.
        const uint32_t size = static_cast<uint32_t>(std::min<qsizetype>(bytes->size(), UINT32_MAX));
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, req->requestor, property, m_incr, 32, 1, &size);
        Notify(req, property);

        // The reader may already have been notified, but its deletion is handled only after this
        // call returns to the event loop, so the entry is there in time.
        Transfer& t = m_transfers[req->requestor];
        t.property = property;
        t.type = req->target;
        t.bytes = *bytes;
        t.stall.reset(new QTimer);
        t.stall->setSingleShot(true);
        // A reader that went away leaves its window gone too: nothing to tell it.
        QObject::connect(t.stall.get(), &QTimer::timeout, [this, w = req->requestor] { m_transfers.erase(w); });
        t.stall->start(kStallMs);
        return true;
    }

    void Notify(const xcb_selection_request_event_t* req, xcb_atom_t property)
    {
        xcb_selection_notify_event_t notify = {};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = req->time;
        notify.requestor = req->requestor;
        notify.selection = req->selection;
        notify.target = req->target;
        notify.property = property;
        char event[32] = {};  // every event goes out 32 bytes long
        // The notify struct is shorter than the 32 bytes xcb_send_event reads, hence the zeroed
        // buffer.
        std::memcpy(event, &notify, sizeof notify);
        xcb_send_event(m_c, 0, req->requestor, XCB_EVENT_MASK_NO_EVENT, event);
        xcb_flush(m_c);
    }

    // The reader took the last piece: the next one, or the empty end.
    bool Progress(const xcb_property_notify_event_t* ev)
    {
        const auto it = m_transfers.find(ev->window);
        if (it == m_transfers.end() || ev->atom != it->second.property)
            return false;
        // Our own writes to the property raise this event too, as a new value; they are swallowed
        // here, since only a deletion asks for more.
        if (ev->state != XCB_PROPERTY_DELETE)
            return true;
        Transfer& t = it->second;
        // 600000 bytes go out as 262144, 262144 and 75712; the fourth deletion finds 0 left.
        const qsizetype n = std::min<qsizetype>(t.bytes.size() - t.sent, kPiece);
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, ev->window, t.property, t.type, 8, static_cast<uint32_t>(n),
                            t.bytes.constData() + t.sent);
        t.sent += n;
        // The empty property just written is the end mark. Erasing the entry leaves t dangling, so
        // nothing below may use it.
        if (n == 0) {
            const uint32_t none = XCB_EVENT_MASK_NO_EVENT;
            xcb_change_window_attributes(m_c, ev->window, XCB_CW_EVENT_MASK, &none);
            m_transfers.erase(it);
        } else {
            // Starting a running timer begins its wait anew, so the limit holds for each piece and
            // not for the whole transfer.
            t.stall->start(kStallMs);
        }
        xcb_flush(m_c);
        return true;
    }

    xcb_connection_t* m_c;
    xcb_atom_t m_clipboard, m_utf8String, m_incr, m_motifTemporary;
    Served m_served[2];
    std::unordered_map<xcb_window_t, Transfer> m_transfers;
    QHash<QByteArray, xcb_atom_t> m_atoms;
};

// The first call decides for good: made before the application object exists, or without an X11
// connection, it stores null and later calls get null too.
CSelectionServer* Server()
{
    static CSelectionServer* s_server = [] () -> CSelectionServer* {
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11 || !x11->connection())
            return nullptr;
        auto* server = new CSelectionServer(x11->connection());  // for the program's life
        qGuiApp->installNativeEventFilter(server);
        return server;
    }();
    return s_server;
}

}  // namespace

void ServeInPieces(QClipboard::Mode mode, const QMimeData* content, SelectionBytes bytes)
{
    if (CSelectionServer* server = Server())
        server->Serve(mode, content, std::move(bytes));
}
