// Also built into the Windows test program and run under Wine.
// The application configuration: identity, version, window and page.
#include "shell/app_config.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "shell/embedded_assets.hpp"

namespace velmoria::shell {
namespace {

// Pins what build_app_config() returns, so that a changed name, size, flag, policy or permission
// fails a test before it ships. The tests build a fresh configuration and compare its fields with
// literals, with the build's VELMORIA_VERSION or with the embedded asset table. The later tests
// follow a page's call through the permission rules: is_shell_operation() tells by prefix whether
// a name is a shell operation, is_operation_granted() decides by window label and name, and
// operation_not_allowed_message() words the refusal. The permission record in the configuration
// has to agree with that decision.
TEST(AppConfig, ProductIdentity) {
  const auto product = build_app_config().product;
  EXPECT_EQ(product.name, "Velmoria Launcher");
  EXPECT_EQ(product.authors, "Velmoria Zozizo Team");
  EXPECT_EQ(product.description, "Velmoria Zozizo Launcher");
  EXPECT_EQ(product.package_name, "velmoria-launcher");
  // It names the web view's per-user profile folder and is the application's
  // identity towards the desktop, so it must be a valid reverse-domain name.
  EXPECT_TRUE(std::regex_match(std::string(product.identifier),
                               std::regex(R"([a-z][a-z0-9]*(\.[a-z][a-z0-9-]*){2,})")))
      << product.identifier;
}

TEST(AppConfig, VersionAgreesWithTheBuild) {
  const auto config = build_app_config();
  EXPECT_EQ(config.product.version_text, VELMORIA_VERSION);
  // A plain release version: no pre-release, no build metadata.
  const auto parsed = update::parse_version(VELMORIA_VERSION);
  // Stops the test here on a version that does not parse, because the lines below dereference the
  // optional.
  ASSERT_TRUE(parsed.has_value());
  // Equality of order alone does not rule out a suffix: semantic versioning leaves build metadata
  // out of precedence. The two emptiness checks that follow cover this.
  EXPECT_EQ(update::compare_versions(*parsed, config.product.version), std::strong_ordering::equal);
  EXPECT_TRUE(parsed->pre_release.empty());
  EXPECT_TRUE(parsed->build.empty());
  // The executable carries four 16-bit numbers: major, minor, patch and a fixed 0, so version
  // 1.2.3 has to appear as 1, 2, 3, 0. The casts keep only 16 bits, so a part of 65536 would turn
  // into 0; version parts have to stay at or below 65535.
  EXPECT_EQ(
      executable_file_version,
      (std::array<std::uint16_t, 4>{static_cast<std::uint16_t>(config.product.version.major),
                                    static_cast<std::uint16_t>(config.product.version.minor),
                                    static_cast<std::uint16_t>(config.product.version.patch), 0}));
}

TEST(AppConfig, OneFramelessMainWindow) {
  const auto config = build_app_config();
  // An assertion rather than an expectation, since front() on an empty list is undefined
  // behaviour.
  ASSERT_EQ(config.windows.size(), 1u);
  const auto& window = config.windows.front();
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.page, "index.html");
  EXPECT_EQ(window.title, "Velmoria Zozizo - Launcher");
  EXPECT_EQ(window.inner_size, (LogicalSize{980, 710}));
  // The starting size has to stay at or above this minimum in both directions; here 980 is over
  // 840 and 710 is over 540.
  EXPECT_EQ(window.min_inner_size, (LogicalSize{840, 540}));
  EXPECT_EQ(window.max_inner_size, std::nullopt);
  EXPECT_TRUE(window.centred);
  // No fixed position goes with centred being true: the window's place comes from centring, not
  // from stored coordinates.
  EXPECT_EQ(window.position, std::nullopt);
  // Red, green, blue and alpha. An alpha of 255 is fully opaque, in keeping with the transparent
  // flag below being false.
  EXPECT_EQ(window.background, (RgbaColour{15, 23, 42, 255}));

  // Each flag travels with its name because the comparison in the loop sees only two booleans;
  // without the streamed name a failure would not tell which flag differs.
  struct Flag {
    std::string_view name;
    bool actual;
    bool expected;
  };
  // With decorations off the system draws no title bar, so the page has to offer dragging,
  // minimizing and closing itself through the launcher's commands. The window still stays
  // resizable, maximizable, minimizable and closable; losing the frame must not switch these off.
  for (const auto& flag : {
           Flag{"resizable", window.resizable, true},
           Flag{"maximizable", window.maximizable, true},
           Flag{"minimizable", window.minimizable, true},
           Flag{"closable", window.closable, true},
           Flag{"decorations", window.decorations, false},
           Flag{"shadow", window.shadow, false},
           Flag{"transparent", window.transparent, false},
           Flag{"visible", window.visible, true},
           Flag{"focused", window.focused, true},
           Flag{"maximized", window.maximized, false},
           Flag{"fullscreen", window.fullscreen, false},
           Flag{"always_on_top", window.always_on_top, false},
           Flag{"always_on_bottom", window.always_on_bottom, false},
           Flag{"visible_on_all_workspaces", window.visible_on_all_workspaces, false},
           Flag{"skip_taskbar", window.skip_taskbar, false},
           Flag{"content_protected", window.content_protected, false},
           Flag{"developer_tools", window.developer_tools, true},
           Flag{"drag_and_drop", window.drag_and_drop, true},
           Flag{"zoom_hotkeys", window.zoom_hotkeys, false},
           Flag{"private_browsing", window.private_browsing, false},
       })
    EXPECT_EQ(flag.actual, flag.expected) << flag.name;
}

TEST(AppConfig, MainWindowsPageIsAnEmbeddedDocument) {
  const auto config = build_app_config();
  // The window stores its page without a leading slash while asset paths start with one, so
  // "index.html" is looked up as "/index.html".
  const auto* page = find_embedded_asset("/" + std::string(config.windows.front().page));
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->mime_type, "text/html");
}

TEST(AppConfig, CarriesTheAssetsItIsBuiltFrom) {
  // Comparing the data pointers, not the contents, shows that the configuration refers to the
  // embedded table itself. A copy with equal entries would fail here.
  EXPECT_EQ(build_app_config().assets.data(), embedded_assets().data());
  EXPECT_EQ(build_app_config().assets.size(), embedded_assets().size());

  // The configuration only points at this array, so the array has to outlive it. Passing a list
  // replaces the embedded assets altogether: the size is 1, not the embedded count plus one.
  const EmbeddedAsset other[] = {{"/other.html", "text/html", {}, 0}};
  const auto config = build_app_config(other);
  EXPECT_EQ(config.assets.data(), other);
  EXPECT_EQ(config.assets.size(), 1u);
}

TEST(AppConfig, ThePageIsServedWithAContentSecurityPolicy) {
  // The whole policy is compared, so adding or loosening any directive shows up. As script-src
  // lists only 'self', inline scripts and eval are refused, and kinds of content without a
  // directive of their own, such as styles and images, fall back to default-src 'self'.
  EXPECT_EQ(build_app_config().content_security_policy,
            "default-src 'self'; script-src 'self'; object-src 'none'; frame-src 'none'; "
            "base-uri 'none'; form-action 'none'");
}

TEST(AppConfig, UpdaterHasOneHttpsFeedAndNoOtherThanABuildKey) {
  const auto updater = build_app_config().updater;
  ASSERT_EQ(updater.feed_urls.size(), 1u);
  EXPECT_TRUE(updater.feed_urls.front().starts_with("https://")) << updater.feed_urls.front();
  // Either no key (a build that cannot verify updates) or a whole minisign key file.
  if (!updater.public_key.empty()) {
    // Base64 writes 3 bytes as 4 characters, so 152 characters are 38 groups. The pattern below
    // checks the alphabet and accepts padding only at the end; it says nothing about length, which
    // is why both checks are needed.
    EXPECT_EQ(updater.public_key.size(), 152u);
    EXPECT_TRUE(std::regex_match(updater.public_key, std::regex("[A-Za-z0-9+/]+=*")));
  }
}

// Grants are checked for shell operations only; the launcher's own commands
// never reach the permission check.
TEST(AppConfig, ShellOperationsAreRecognisedByTheirPrefix) {
  // Only the prefix counts, compared case-sensitively from the first character. The bare "shell:"
  // is therefore recognised as a shell operation, although the grant table further down refuses
  // it: recognition sends a name to the permission check and does not promise that it exists.
  const std::vector<std::pair<std::string_view, bool>> cases = {
      {"shell:event.listen", true},
      {"shell:window.minimize", true},
      {"shell:", true},
      {"minimize_window", false},
      {"check_game_status", false},
      {"Shell:event.listen", false},
      {" shell:event.listen", false},
      {"", false},
  };
  for (const auto& [name, expected] : cases)
    EXPECT_EQ(is_shell_operation(name), expected) << '"' << name << '"';
}

TEST(PagePermissions, GrantsByWindowAndOperation) {
  struct Case {
    std::string_view label;
    std::string_view operation;
    bool granted;
  };
  // Both label and operation have to match exactly and as a whole: another letter case, a trailing
  // space or a newline is refused. A name that is not on the list is refused as well, so a new
  // operation stays closed to the page until it is granted. The refused window changes do not
  // leave the page helpless, since minimize_window and its like are launcher commands, which need
  // no grant.
  const std::vector<Case> cases = {
      // events
      {"main", "shell:event.listen", true},
      {"main", "shell:event.unlisten", true},
      {"main", "shell:event.emit", true},
      // resources
      {"main", "shell:resources.close", true},
      // updater
      {"main", "shell:updater.check", true},
      {"main", "shell:updater.download", true},
      {"main", "shell:updater.install", true},
      {"main", "shell:updater.download_and_install", true},
      // window queries, drag and maximize toggle
      {"main", "shell:window.inner_size", true},
      {"main", "shell:window.outer_size", true},
      {"main", "shell:window.inner_position", true},
      {"main", "shell:window.outer_position", true},
      {"main", "shell:window.is_maximized", true},
      {"main", "shell:window.is_minimized", true},
      {"main", "shell:window.is_fullscreen", true},
      {"main", "shell:window.is_focused", true},
      {"main", "shell:window.is_visible", true},
      {"main", "shell:window.is_decorated", true},
      {"main", "shell:window.is_resizable", true},
      {"main", "shell:window.current_monitor", true},
      {"main", "shell:window.available_monitors", true},
      {"main", "shell:window.scale_factor", true},
      {"main", "shell:window.theme", true},
      {"main", "shell:window.title", true},
      {"main", "shell:window.start_dragging", true},
      {"main", "shell:window.toggle_maximize", true},
      // application and paths
      {"main", "shell:app.name", true},
      {"main", "shell:app.version", true},
      {"main", "shell:path.resolve", true},
      {"main", "shell:path.join", true},
      // window changes go through the launcher's own commands
      {"main", "shell:window.minimize", false},
      {"main", "shell:window.close", false},
      {"main", "shell:window.destroy", false},
      {"main", "shell:window.set_position", false},
      {"main", "shell:window.set_size", false},
      {"main", "shell:window.set_min_size", false},
      {"main", "shell:window.maximize", false},
      {"main", "shell:window.unmaximize", false},
      {"main", "shell:window.hide", false},
      {"main", "shell:window.set_fullscreen", false},
      {"main", "shell:window.set_title", false},
      {"main", "shell:window.set_decorations", false},
      {"main", "shell:window.set_always_on_top", false},
      // unknown or malformed names
      {"main", "shell:window.unknown", false},
      {"main", "shell:shell.execute", false},
      {"main", "shell:fs.read_file", false},
      {"main", "shell:process.exit", false},
      {"main", "shell:event", false},
      {"main", "shell:", false},
      {"main", "", false},
      {"main", "event.listen", false},
      {"main", "SHELL:event.listen", false},
      {"main", "shell:Event.Listen", false},
      {"main", "shell:event.listen ", false},
      {"main", "shell:event.listen\n", false},
      {"main", "minimize_window", false},
      // other windows are granted nothing
      {"settings", "shell:event.listen", false},
      {"settings", "shell:window.is_maximized", false},
      {"Main", "shell:event.listen", false},
      {"MAIN", "shell:updater.check", false},
      {"main ", "shell:event.listen", false},
      {"", "shell:event.listen", false},
  };
  // The quotes in the message make an empty label or a trailing space visible in a failure.
  for (const auto& c : cases)
    EXPECT_EQ(is_operation_granted(c.label, c.operation), c.granted)
        << "window \"" << c.label << "\", operation \"" << c.operation << '"';
}

TEST(PagePermissions, TheRecordGrantsExactlyTheCheckedOperationsToMainAlone) {
  const auto config = build_app_config();
  ASSERT_EQ(config.permissions.size(), 1u);
  const auto& grant = config.permissions.front();
  EXPECT_EQ(grant.window_label, "main");
  // The same address and the same length mean that the record shares the list of
  // main_window_operations() instead of holding a second one that could drift from it.
  ASSERT_EQ(grant.operations.data(), main_window_operations().data());
  ASSERT_EQ(grant.operations.size(), main_window_operations().size());

  // Lower-case letters, one dot, then lower-case letters or underscores:
  // "shell:window.is_maximized" fits, while a digit, a hyphen or a second dot does not.
  const std::regex shape(R"(shell:[a-z]+\.[a-z_]+)");
  for (const auto operation : grant.operations) {
    // Adds the operation to every failure reported inside this pass of the loop.
    SCOPED_TRACE(operation);
    EXPECT_TRUE(std::regex_match(std::string(operation), shape));
    EXPECT_TRUE(is_operation_granted("main", operation));
    EXPECT_FALSE(is_operation_granted("other", operation));
  }
}

TEST(PagePermissions, RefusalNamesTheOperationAndTheWindow) {
  // The message takes the operation first and the label second, the reverse of
  // is_operation_granted(). Both are string views, so swapped arguments would still compile; these
  // cases would catch them. The message is only worded here, not decided: shell:event.listen is
  // granted to main, yet is named as refused for settings.
  const std::vector<std::tuple<std::string_view, std::string_view, std::string_view>> cases = {
      {"shell:window.minimize", "main", "shell:window.minimize not allowed on window \"main\""},
      {"shell:event.listen", "settings", "shell:event.listen not allowed on window \"settings\""},
      {"shell:window.close", "", "shell:window.close not allowed on window \"\""},
  };
  for (const auto& [operation, label, expected] : cases)
    EXPECT_EQ(operation_not_allowed_message(operation, label), expected);
}

}  // namespace
}  // namespace velmoria::shell
