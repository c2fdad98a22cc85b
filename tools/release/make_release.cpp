// Makes a release of the launcher from a staged installation: the ZIP package,
// its minisign signature and the feed's latest.json. See docs/RELEASING.md.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

#include "platform/files.hpp"
#include "release/release_package.hpp"
#include "update/updater.hpp"

namespace {

// Turns the command line into a release request, has the release made and prints where the three
// files are and which public key the launcher must be built with. Options are first gathered as
// name and value pairs, and the names, the required ones and the choice of notes are checked
// before a file is opened. The program ends with 0 on success or for help, 1 with a message for a
// failure, and 2 with the usage text for a malformed command line.
constexpr std::string_view usage =
    "usage: velmoria-release --stage DIR --base-url HTTPS-URL --secret-key FILE\n"
    "                        --public-key FILE --output DIR\n"
    "                        [--version VERSION] [--notes TEXT | --notes-file FILE]\n"
    "                        [--date RFC3339] [--minisign PROGRAM] [--platform KEY]\n"
    "\n"
    "  --stage       the staged installation (the launcher beside its folders)\n"
    "  --base-url    where the package will be published; latest.json points there\n"
    "  --secret-key  the maintainer's minisign secret key (minisign asks for its password)\n"
    "  --public-key  its public key; the new signature is checked against it\n"
    "  --output      folder for the package, its .minisig and latest.json\n"
    "  --version     the release's version (default: this build's, " VELMORIA_VERSION
    ")\n"
    "  --platform    linux-x86_64 (the launcher velmoria-launcher) or windows-x86_64\n"
    "                (velmoria-launcher.exe); default: the platform of this build\n";

// Returns the exit code so that a caller can report and leave in one statement.
int fail(const std::string& message) {
  std::fprintf(stderr, "velmoria-release: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::map<std::string, std::string, std::less<>> options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view name = argv[i];
    if (name == "--help" || name == "-h") {
      std::fputs(usage.data(), stdout);
      return 0;
    }
    // The last word cannot be an option, since its value would be missing.
    if (!name.starts_with("--") || i + 1 == argc) {
      std::fputs(usage.data(), stderr);
      return 2;
    }
    // The next word is taken as the value whatever it looks like: "--notes --date" gives the notes
    // "--date". A repeated option keeps its last value.
    options[std::string(name.substr(2))] = argv[++i];
  }
  // The map is sorted, so with several unknown names the alphabetically first is reported.
  for (const auto& [name, value] : options) {
    static constexpr std::string_view known[] = {"stage",  "base-url", "secret-key", "public-key",
                                                 "output", "version",  "notes",      "notes-file",
                                                 "date",   "minisign", "platform"};
    if (std::ranges::find(known, name) == std::end(known))
      return fail("unknown option --" + name);
  }
  for (const char* required : {"stage", "base-url", "secret-key", "public-key", "output"}) {
    if (!options.contains(required)) {
      std::fputs(usage.data(), stderr);
      return 2;
    }
  }
  if (options.contains("notes") && options.contains("notes-file"))
    return fail("give --notes or --notes-file, not both");

  velmoria::release::ReleaseRequest request;
  request.stage = options["stage"];
  request.base_url = options["base-url"];
  request.secret_key = options["secret-key"];
  request.public_key = options["public-key"];
  request.output = options["output"];
  request.version = options.contains("version") ? options["version"] : VELMORIA_VERSION;
  // Looking up a missing option yields an empty string, which `make_release` takes as the present
  // time.
  request.pub_date = options["date"];
  request.platform_key =
      options.contains("platform") ? options["platform"] : velmoria::update::build_platform_key();
  // Assigned only when given, so the request's own default program stays in place otherwise.
  if (options.contains("minisign"))
    request.minisign = options["minisign"];
  if (options.contains("notes-file")) {
    auto notes = velmoria::platform::read_file(options["notes-file"]);
    if (!notes)
      return fail("cannot read " + options["notes-file"] + ": " + notes.error());
    request.notes = std::move(*notes);
  } else {
    request.notes = options["notes"];
  }

  const auto files = velmoria::release::make_release(request);
  if (!files)
    return fail(files.error());
  std::printf("package:   %s\nsignature: %s\nmanifest:  %s\n", files->package.c_str(),
              files->signature.c_str(), files->manifest.c_str());
  std::printf(
      "The launcher verifies this release when built with\n"
      "  -DVELMORIA_UPDATE_PUBLIC_KEY=%s\n",
      files->public_key_base64.c_str());
  return 0;
}
