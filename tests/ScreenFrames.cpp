/*
 * Finds windows on an X display and records a hash of their pixels after each damage report. Two
 * connections split the work: callers find windows and grab on demand through one, while the other
 * carries the reports and the grabs that run() makes for them. watch() registers a window on the
 * second and starts the thread if it is not running. run() queues frames under the lock that
 * take() and waitForFrame() also hold to look at them.
 */
#include "ScreenFrames.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QMutexLocker>

#include <xcb/damage.h>
#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>

namespace {

xcb_connection_t* xcb(void* c)
{
    return static_cast<xcb_connection_t*>(c);
}

qint64 nowNs()
{
    timespec now = {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    // Asks only for an existing atom. A name unknown to the server gives XCB_ATOM_NONE; as pidAtom
    // that yields no owner, so search() goes by title alone.
    xcb_intern_atom_reply_t* reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return a;
}

QByteArray property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    // The length counts 32-bit units: 256 of them are 1024 bytes, so a longer title comes back cut
    // and does not match.
    xcb_get_property_reply_t* reply
        = xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 256), nullptr);
    QByteArray value;
    if (reply && reply->type != XCB_ATOM_NONE)
        value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply)); // in bytes
    free(reply);
    return value;
}

xcb_window_t search(xcb_connection_t* c, xcb_window_t under, quint32 pid, const QByteArray& title,
                    xcb_atom_t pidAtom)
{
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, under), nullptr);
    if (!tree)
        return 0;
    xcb_window_t found = 0;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
        const xcb_window_t w = children[i];
        const QByteArray owner = property(c, w, pidAtom, XCB_ATOM_ANY);
        // Not every toolkit names the process (Qt 6.4 does not).
        if ((owner.size() != 4 || *reinterpret_cast<const quint32*>(owner.constData()) == pid)
            && property(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_ANY) == title) {
            xcb_get_window_attributes_reply_t* attributes
                = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                found = w;
            free(attributes);
        }
        if (!found)
            found = search(c, w, pid, title, pidAtom);
    }
    free(tree);
    return found;
}

} // namespace

ScreenFrames::ScreenFrames(const QByteArray& display, bool spinning)
    : spinning(spinning)
{
    xcb_connection_t* c = xcb_connect(display.constData(), nullptr);
    xcb_connection_t* w = xcb_connect(display.constData(), nullptr);
    // xcb_connect() returns an object even on failure, and that one must be disconnected too.
    if (xcb_connection_has_error(c) || xcb_connection_has_error(w)) {
        xcb_disconnect(c);
        xcb_disconnect(w);
        return;
    }
    connection = c;
    watcher = w;
    // xcb owns this data, so it is not freed. Without DAMAGE, damageEvent stays -1 and isOpen() is
    // false, yet finding and grabbing still work.
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(w, &xcb_damage_id);
    if (!damage || !damage->present)
        return;
    // The server expects the version exchange before other DAMAGE requests; only the exchange
    // matters here, not its answer.
    free(xcb_damage_query_version_reply(w, xcb_damage_query_version(w, 1, 1), nullptr));
    damageEvent = damage->first_event;
}

ScreenFrames::~ScreenFrames()
{
    // The thread uses watcher until it ends, so it is joined before the disconnect; when not
    // spinning it may sleep up to 50 ms before it sees the flag.
    stopping = true;
    wait();
    if (connection)
        xcb_disconnect(xcb(connection));
    if (watcher)
        xcb_disconnect(xcb(watcher));
}

quint32 ScreenFrames::findWindow(qint64 pid, const QByteArray& title) const
{
    if (!connection)
        return 0;
    xcb_connection_t* c = xcb(connection);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    return search(c, screen->root, quint32(pid), title, atom(c, "_NET_WM_PID"));
}

bool ScreenFrames::watch(quint32 window)
{
    if (!isOpen() || !window)
        return false;
    xcb_connection_t* w = xcb(watcher);
    const xcb_damage_damage_t id = xcb_generate_id(w);
    // NON_EMPTY reports once when the damage area stops being empty, then stays silent until run()
    // subtracts it. The checked call waits for the server, so a vanished window is refused here.
    xcb_generic_error_t* error = xcb_request_check(
        w, xcb_damage_create_checked(w, id, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY));
    if (error) {
        free(error);
        return false;
    }
    if (!firstWatched)
        firstWatched = window;
    xcb_flush(w);
    if (!isRunning())
        start();
    return true;
}

QList<ScreenFrames::Frame> ScreenFrames::take()
{
    QMutexLocker locked(&lock);
    QList<Frame> taken;
    taken.swap(frames);
    return taken;
}

bool ScreenFrames::waitForFrame(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        {
            QMutexLocker locked(&lock);
            if (!frames.isEmpty())
                return true;
        }
        QThread::msleep(1);
    }
    return false;
}

QByteArray ScreenFrames::grabNow(quint32 window) const
{
    return connection ? grab(connection, window ? window : firstWatched) : QByteArray();
}

QByteArray ScreenFrames::grab(void* on, quint32 window) const
{
    xcb_connection_t* c = xcb(on);
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!geometry)
        return QByteArray();
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, geometry->width, geometry->height, ~0u),
        nullptr);
    free(geometry);
    if (!image)
        return QByteArray();
    const QByteArray hash = QCryptographicHash::hash(
        QByteArrayView(xcb_get_image_data(image), xcb_get_image_data_length(image)), QCryptographicHash::Sha1);
    free(image);
    return hash;
}

void ScreenFrames::run()
{
    xcb_connection_t* w = xcb(watcher);
    xcb_flush(w);
    pollfd readable = {xcb_get_file_descriptor(w), POLLIN, 0};
    while (!stopping) {
        // Looks in xcb's queue before sleeping: the replies read in grab() may have brought events
        // along, and poll() would not wake for those.
        xcb_generic_event_t* event = xcb_poll_for_event(w);
        if (!event) {
            if (xcb_connection_has_error(w))
                return;
            poll(&readable, 1, spinning ? 0 : 50);
            continue;
        }
        // The top bit marks events sent by a client: with damageEvent 91, types 91 and 219 both
        // pass. Errors have type 0 and are dropped.
        if ((event->response_type & 0x7f) != damageEvent + XCB_DAMAGE_NOTIFY) {
            free(event);
            continue;
        }
        const qint64 at = nowNs();
        const auto* notify = reinterpret_cast<const xcb_damage_notify_event_t*>(event);
        const xcb_window_t window = notify->drawable;
        // What has been drawn so far is in this frame: the next report is
        // of what comes after it.
        xcb_damage_subtract(w, notify->damage, XCB_NONE, XCB_NONE);
        free(event);
        // Grabbed after the subtract, so drawing between the two is reported again, not lost, and
        // before the lock, so callers do not wait for the server.
        Frame frame{window, at, grab(watcher, window)};
        QMutexLocker locked(&lock);
        frames.append(frame);
    }
}
