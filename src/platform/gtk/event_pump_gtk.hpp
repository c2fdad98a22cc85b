// The page's events in the GTK shell: batches handed to the page one at a time.
#pragma once

#include <memory>

#include "platform/event_sink.hpp"
#include "platform/gtk/shell_state_gtk.hpp"

namespace velmoria::platform::gtk {

// Main thread. Sends the next batch when none is running, then any replies it
// frees.
void send_event_batches(const std::shared_ptr<ShellState>& state);

// The events the launcher emits to the page, from any thread.
std::shared_ptr<EventSink> make_page_events(std::shared_ptr<ShellState> state);

}  // namespace velmoria::platform::gtk
