// Reads manifests of just under the check's 1 MiB limit built to be hard for
// the reader, and compares the time with the library's own unordered parse of
// the same text, measured in the same run. With --old it also times the
// library's ordered parse, which the manifest reader used before (quadratic in
// the number of keys, so slow: see docs/PERFORMANCE.md, "Update check").
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "update/release_manifest.hpp"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int rounds = 9;
constexpr std::size_t manifest_limit = 1024 * 1024;

double milliseconds(const std::function<bool()>& work, bool& ok) {
  const auto start = Clock::now();
  ok = work() && ok;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Short distinct names: "a".."9", then "aa".., in the 62 letters and digits.
std::string short_name(std::size_t n) {
  static constexpr char letters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::size_t length = 1;
  for (std::size_t count = 62; n >= count; count *= 62) {
    n -= count;
    ++length;
  }
  std::string name(length, 'a');
  for (std::size_t i = length; i-- > 0; n /= 62)
    name[i] = letters[n % 62];
  return name;
}

// {"version":"0.1.3", then `member(n)` for n = 0, 1, ... while it fits, then }.
std::string manifest_of(const std::function<std::string(std::size_t)>& member, std::string close,
                        std::string open, std::size_t& count) {
  std::string text = "{\"version\":\"0.1.3\"," + open;
  for (count = 0;; ++count) {
    std::string next = (count == 0 ? "" : ",") + member(count);
    if (text.size() + next.size() + close.size() >= manifest_limit)
      break;
    text += next;
  }
  return text + close;
}

}  // namespace

int main(int argc, char** argv) {
  const bool old = argc > 1 && std::strcmp(argv[1], "--old") == 0;
  struct Row {
    const char* what;
    std::string text;
    std::size_t count;
  };
  std::vector<Row> rows;
  {
    std::size_t count = 0;
    std::size_t next = 0;
    const auto key = [&next](std::size_t) {
      std::string name = short_name(next++);
      if (name == "url")  // the manifest's own key, which must be a string
        name = short_name(next++);
      return "\"" + name + "\":0";
    };
    std::string text = manifest_of(key, "}", "", count);
    rows.push_back({"keys in one object", std::move(text), count});
  }
  {
    std::size_t count = 0;
    std::string text =
        manifest_of([](std::size_t) { return std::string("{\"a\":0}"); }, "]}", "\"x\":[", count);
    rows.push_back({"one-key objects in an array", std::move(text), count});
  }

  bool ok = true;
  for (const Row& row : rows) {
    std::vector<double> reader, baseline;
    for (int round = 0; round < rounds; ++round) {
      reader.push_back(milliseconds(
          [&] { return velmoria::update::parse_release_manifest(row.text).has_value(); }, ok));
      baseline.push_back(milliseconds(
          [&] { return !nlohmann::json::parse(row.text, nullptr, false).is_discarded(); }, ok));
    }
    std::printf("%zu bytes, %zu %s:\n", row.text.size(), row.count, row.what);
    std::printf("  parse_release_manifest  %9.1f ms (median of %d; goal: under 50 ms)\n",
                median(reader), rounds);
    std::printf("  library, unordered      %9.1f ms (median of %d)\n", median(baseline), rounds);
    std::printf("  ratio reader / unordered %8.2f\n", median(reader) / median(baseline));
    if (old) {
      const double before = milliseconds(
          [&] { return !nlohmann::ordered_json::parse(row.text, nullptr, false).is_discarded(); },
          ok);
      std::printf("  library, ordered (old)  %9.1f ms (one round)\n", before);
    }
  }
  if (!ok)
    std::fprintf(stderr, "a manifest was not read\n");
  return ok ? 0 : 1;
}
