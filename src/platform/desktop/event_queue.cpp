// Events to the page: queued from any thread, delivered on the main thread in the order
// they were sent.
#include "platform/desktop/window_parts.h"

namespace korvex {
namespace window_parts {

using nlohmann::json;

namespace {

void send_event(WebWindow* w, const QueuedEvent& event) {
    // The page's bridge installs __korvexEvent before anything else; until then (or when
    // the page is gone) the script answers false.
    const std::string script =
        "(typeof window.__korvexEvent === 'function') ? "
        "(window.__korvexEvent(" +
        json(event.name).dump() + ", " + json(event.payload).dump() + "), true) : false";
    webkit_web_view_evaluate_javascript(w->view, script.c_str(), -1, nullptr, nullptr, nullptr,
                                        event.close_request ? close_event_taken : nullptr, w);
}

void drain_events(WebWindow* w) {
    std::deque<QueuedEvent> batch;
    {
        std::lock_guard lock(w->events_mutex);
        batch.swap(w->events);
        w->events_scheduled = false;
    }
    for (const auto& event : batch) send_event(w, event);
}

}  // namespace

void queue_event(WebWindow* w, QueuedEvent event) {
    bool schedule = false;
    {
        std::lock_guard lock(w->events_mutex);
        w->events.push_back(std::move(event));
        schedule = !w->events_scheduled;
        w->events_scheduled = true;
    }
    if (schedule) on_main_thread([w] { drain_events(w); });
}

}  // namespace window_parts

void emit_window_event(WebWindow* window, std::string name, std::string payload_json) {
    window_parts::queue_event(window, {std::move(name), std::move(payload_json), false});
}

}  // namespace korvex
