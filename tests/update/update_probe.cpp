// Plays an installed launcher of this version for the end-to-end update tests:
// the launcher's own updater operations, with the feed, the public key and the
// trusted test certificate given on the command line instead of built in.
// Calls check and then download_and_install as the page does, writes every
// answer and progress event to stdout as a JSON line, and ends in the
// hand-over like the launcher (or with 1 when something failed). With
// --stay-after-failure it keeps running after a failure, as the launcher does
// with its window open, until its standard input ends.
//
//   velmoria_update_probe --feed URL --public-key BASE64 --trust CERT.pem
//                         [--stay-after-failure] [more...]
#include <cstdio>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/event_sink.hpp"
#include "platform/system.hpp"
#include "shell/app_config.hpp"
#include "update/updater.hpp"
#include "update/updater_operations.hpp"

namespace {

using nlohmann::ordered_json;
using namespace velmoria;

void say(const ordered_json& line) {
  std::printf("%s\n", line.dump().c_str());
  std::fflush(stdout);
}

class PrintedEvents : public platform::EventSink {
 public:
  void emit(std::string_view event, const ordered_json& payload) override {
    say({{"event", event}, {"payload", payload}});
  }
};

update::OperationResult call(const update::UpdaterOperations& operations,
                             void (update::UpdaterOperations::*operation)(
                                 const nlohmann::json&, const update::OperationReply&) const,
                             const nlohmann::json& arguments) {
  auto answered = std::make_shared<std::promise<update::OperationResult>>();
  (operations.*operation)(arguments, [answered](update::OperationResult result) {
    answered->set_value(std::move(result));
  });
  return answered->get_future().get();
}

}  // namespace

int main(int argc, char** argv) {
  std::string feed, public_key, trust;
  bool stay_after_failure = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (name == "--stay-after-failure")
      stay_after_failure = true;
    else if (i + 1 == argc)
      break;
    else if (name == "--feed")
      feed = argv[++i];
    else if (name == "--public-key")
      public_key = argv[++i];
    else if (name == "--trust")
      trust = argv[++i];
  }
  if (feed.empty() || public_key.empty() || trust.empty()) {
    std::fprintf(stderr, "usage: %s --feed URL --public-key BASE64 --trust CERT.pem\n", argv[0]);
    return 2;
  }

  const shell::AppConfig config = shell::build_app_config();
  update::UpdaterSettings settings;
  settings.feed_urls = {feed};
  settings.public_key = public_key;
  settings.current_version = std::string(config.product.version_text);
  settings.application_name = std::string(config.product.name);
  update::UpdaterEnvironment environment = update::system_updater_environment(
      std::string(config.product.package_name) + "/" + std::string(config.product.version_text));
  environment.http.test_only_trusted_certificates = trust;
  environment.timeout = std::chrono::seconds(120);
  const auto start = environment.hand_over.start;
  environment.hand_over.start = [start](const std::filesystem::path& program,
                                        const std::vector<std::string>& arguments) {
    say({{"handOver", program.string()}, {"arguments", arguments}});
    return start(program, arguments);
  };

  const update::UpdaterOperations operations(
      std::make_shared<update::Updater>(std::move(settings), std::move(environment)),
      std::make_shared<PrintedEvents>());

  const auto found = call(operations, &update::UpdaterOperations::check, nlohmann::json::object());
  if (!found) {
    say({{"checkFailed", found.error()}});
    return 1;
  }
  say({{"check", *found}});
  if (found->is_null())
    return 1;
  const auto installed = call(operations, &update::UpdaterOperations::download_and_install,
                              {{"rid", (*found)["rid"]}, {"channel", "update-progress"}});
  say({{"installFailed", installed ? std::string("no hand-over") : installed.error()}});
  if (stay_after_failure) {
    while (std::fgetc(stdin) != EOF) {
    }
  }
  return 1;
}
