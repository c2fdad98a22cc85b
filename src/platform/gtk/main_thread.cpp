// Tasks posted to the GTK main loop, and the record of which thread runs it.
#include "platform/gtk/main_thread.hpp"

#include <glib.h>

#include <atomic>
#include <thread>

namespace velmoria::platform::gtk {
namespace {

// The thread that first runs GTK; recorded by the window at creation.
std::atomic<std::thread::id> main_thread_id{};

gboolean run_task(gpointer data) {
  auto* task = static_cast<std::function<void()>*>(data);
  (*task)();
  return G_SOURCE_REMOVE;
}

void delete_task(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void mark_main_thread() {
  main_thread_id = std::this_thread::get_id();
}

bool on_main_thread() {
  // Before mark_main_thread() runs, the stored id matches no running thread.
  return main_thread_id.load() == std::this_thread::get_id();
}

void post_to_main(std::function<void()> task) {
  // The heap copy outlives the caller's frame; delete_task frees it after the run.
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_task,
                             new std::function<void()>(std::move(task)), delete_task);
}

}  // namespace velmoria::platform::gtk
