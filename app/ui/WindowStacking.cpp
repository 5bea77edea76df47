/*
 * Watches the window manager's stacking list over a separate xcb connection to the default
 * display. The constructor finds the root window of the display's screen, interns the list's atom,
 * asks for property-change events on that root and gives the connection's socket to a
 * QSocketNotifier. When the socket can be read, OnReadable drains the events and calls the
 * callback with a fresh Get() for each round that saw the list change. Any failed setup step
 * leaves the connection null, so Get returns empty and the callback is never called.
 */
#include "WindowStacking.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr char kStackingName[] = "_NET_CLIENT_LIST_STACKING";
// Far more windows than a desktop holds: a longer list is read in part.
constexpr uint32_t kMaxWindows = 4096;

} // namespace

CWindowStacking::CWindowStacking(Changed changed) : m_changed(std::move(changed))
{
    // Under any other platform the connection stays null: no notifier is made and Get stays empty.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns a connection object even when it fails, and that object must still be
    // disconnected.
    if (xcb_connection_has_error(m_connection) != 0) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    // Walks to the screen that xcb_connect reported; for example, screen 1 takes one step past the
    // first root.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    if (screens.rem == 0) {
        xcb_disconnect(m_connection);
        m_connection = nullptr;
        return;
    }
    m_root = screens.data->root;
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(m_connection, 0, static_cast<uint16_t>(std::strlen(kStackingName)), kStackingName);
    // A failed reply leaves m_atom at 0, and Get then returns an empty list.
    if (xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(m_connection, cookie, nullptr)) {
        m_atom = reply->atom;
        std::free(reply);
    }
    // This connection's own interest in the root's properties: the
    // toolkit's connection keeps its own.
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(m_connection);
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { OnReadable(); });
}

CWindowStacking::~CWindowStacking()
{
    // The notifier is removed before the connection, so its callback never runs on a closed
    // connection.
    m_notifier.reset();
    if (m_connection != nullptr) xcb_disconnect(m_connection);
}

std::vector<WId> CWindowStacking::Get() const
{
    std::vector<WId> ids;
    if (m_connection == nullptr || m_atom == 0) return ids;
    // Offset 0 and a length of kMaxWindows 32-bit units, so at most 4096 ids are read.
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(m_connection, 0, m_root, m_atom, XCB_ATOM_WINDOW, 0, kMaxWindows);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(m_connection, cookie, nullptr);
    if (reply == nullptr) return ids;
    if (reply->format == 32) {
        const auto* windows = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        // The value length is given in bytes: 12 bytes give three 32-bit window ids.
        const int count = xcb_get_property_value_length(reply) / 4;
        ids.assign(windows, windows + std::max(count, 0));
    }
    std::free(reply);
    return ids;
}

void CWindowStacking::OnReadable()
{
    // On a broken connection the notifier is switched off, so it is not called again.
    if (xcb_connection_has_error(m_connection) != 0) {
        m_notifier->setEnabled(false);
        return;
    }
    // Reading the list may queue the events of later changes: each round
    // tells the list as it stands after them.
    for (bool changed = TakeEvents(true); changed; changed = TakeEvents(false)) m_changed(Get());
}

bool CWindowStacking::TakeEvents(bool read)
{
    bool changed = false;
    // Only the first round reads the socket. Later rounds take only the events that were queued
    // while Get waited for its reply.
    while (xcb_generic_event_t* event = read ? xcb_poll_for_event(m_connection) : xcb_poll_for_queued_event(m_connection)) {
        // The mask drops the bit that marks events sent by another client.
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* property = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            // Any number of matching events in one round count as a single change.
            changed = changed || (property->window == m_root && property->atom == m_atom);
        }
        std::free(event);
    }
    return changed;
}

// A later place in the bottom-first list means higher: in A, B, C, window C stands above A. A
// window never stands above itself, because both positions are equal.
bool StandsAbove(const std::vector<WId>& bottomFirst, WId front, WId back)
{
    const auto f = std::find(bottomFirst.begin(), bottomFirst.end(), front);
    const auto b = std::find(bottomFirst.begin(), bottomFirst.end(), back);
    return f != bottomFirst.end() && b != bottomFirst.end() && f > b;
}
