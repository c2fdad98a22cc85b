#include "app/update_self_copy.hpp"

namespace velmoria::app {

void run_update_self_copy() {}

std::expected<void, std::string> copy_tree(const std::filesystem::path&,
                                           const std::filesystem::path&) {
  return {};
}

}  // namespace velmoria::app
