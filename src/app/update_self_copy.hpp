#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace velmoria::app {

// The second half of a self-update, run when the launcher was started with
// "/UPDATE" from an unpacked release package: waits until the installed
// launcher has let go of its executable, copies the new one over it, copies the
// package's folders and files into the installation and starts the updated
// launcher, then ends the process with 0. Returns only when it could not do its
// job, after writing why; the caller then goes on with an ordinary start.
void run_update_self_copy();

// Copies the folder tree `source` into `destination`, replacing files and never
// deleting anything. Stops at the first folder that cannot be created or listed.
std::expected<void, std::string> copy_tree(const std::filesystem::path& source,
                                           const std::filesystem::path& destination);

}  // namespace velmoria::app
