// The ordered JSON reader with keyed hashing for objects with many keys.
#include "update/ordered_json_reader.hpp"

#include <sodium.h>

#include <array>
#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/rules/json_nesting.hpp"

namespace velmoria::update {
namespace {

using Json = nlohmann::ordered_json;
using Secret = std::array<unsigned char, crypto_shorthash_KEYBYTES>;

// Up to this many keys an object's keys are compared one by one; beyond it
// they are found through a hash table.
constexpr std::size_t scanned_keys = 8;

// Keys come from the feed, so their hash is keyed with a secret of the
// reader's own: nobody can choose keys that collide.
std::uint64_t keyed_hash(std::string_view key, const Secret& secret) {
  std::array<unsigned char, crypto_shorthash_BYTES> hash{};
  crypto_shorthash(hash.data(), reinterpret_cast<const unsigned char*>(key.data()), key.size(),
                   secret.data());
  std::uint64_t value = 0;
  for (const unsigned char byte : hash)
    value = (value << 8) | byte;
  return value;
}

// An object still open: its members so far, in order. Kept apart from the
// document's own ordered map, whose constant keys make every growth copy the
// values already in it, and indexed by an open-addressing table of member
// places, so that a key costs no allocation of its own.
class OpenObject {
 public:
  // The place of `name` among the members, added as a new member when it is
  // not there yet.
  std::size_t place_of(std::string& name, const Secret& secret) {
    if (members_.size() < scanned_keys) {
      for (std::size_t i = 0; i < members_.size(); ++i) {
        if (members_[i].first == name)
          return i;
      }
      return add(name, 0);
    }
    if (slots_.empty())
      rebuild(secret);
    const std::uint64_t hash = keyed_hash(name, secret);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      if (slots_[at] == 0) {
        // At most half full, so a probe always ends on an empty slot.
        if (2 * (members_.size() + 1) > slots_.size()) {
          const std::size_t place = add(name, hash);
          rebuild(secret);
          return place;
        }
        slots_[at] = slot_for(hash, members_.size());
        return add(name, hash);
      }
      // The hash's upper half in the slot spares a look at most members.
      if ((slots_[at] >> 32) == (hash >> 32)) {
        const std::size_t place = (slots_[at] & 0xFFFFFFFF) - 1;
        if (members_[place].first == name)
          return place;
      }
    }
  }

  Json& value_at(std::size_t place) { return members_[place].second; }

  Json close() {
    Json object = Json::object();
    auto& map = object.get_ref<Json::object_t&>();
    map.reserve(members_.size());
    for (auto& [name, value] : members_)
      map.emplace_back(std::move(name), std::move(value));
    return object;
  }

 private:
  std::size_t add(std::string& name, std::uint64_t hash) {
    members_.emplace_back(std::move(name), Json());
    hashes_.push_back(hash);
    return members_.size() - 1;
  }

  // Hashes what was only scanned so far, and grows the table to keep it at
  // most half full.
  void rebuild(const Secret& secret) {
    if (slots_.empty()) {
      for (std::size_t i = 0; i < members_.size(); ++i)
        hashes_[i] = keyed_hash(members_[i].first, secret);
    }
    slots_.assign(std::bit_ceil(2 * members_.size() + 2), 0);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t place = 0; place < members_.size(); ++place) {
      std::size_t at = hashes_[place] & mask;
      while (slots_[at] != 0)
        at = (at + 1) & mask;
      slots_[at] = slot_for(hashes_[place], place);
    }
  }

  static std::uint64_t slot_for(std::uint64_t hash, std::size_t place) {
    return (hash & 0xFFFFFFFF00000000) | (place + 1);
  }

  std::vector<std::pair<std::string, Json>> members_;
  std::vector<std::uint64_t> hashes_;  // by place; unset while only scanned
  // 0: empty, else the key's hash in the upper half and its place plus one
  // in the lower half.
  std::vector<std::uint64_t> slots_;
};

struct Frame {
  bool object = false;
  OpenObject members;
  std::size_t slot = 0;  // the member the next value belongs to
  Json array;
};

class OrderedBuilder final : public nlohmann::json_sax<Json> {
 public:
  OrderedBuilder() {
    if (sodium_init() < 0)
      throw std::runtime_error("libsodium could not be initialised");
    crypto_shorthash_keygen(secret_.data());
  }

  bool null() override { return put(nullptr); }
  bool boolean(bool value) override { return put(value); }
  bool number_integer(number_integer_t value) override { return put(value); }
  bool number_unsigned(number_unsigned_t value) override { return put(value); }
  bool number_float(number_float_t value, const string_t&) override { return put(value); }
  bool string(string_t& value) override { return put(std::move(value)); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override {
    if (!deeper())
      return false;
    stack_.emplace_back().object = true;
    return true;
  }
  bool key(string_t& name) override {
    Frame& frame = stack_.back();
    frame.slot = frame.members.place_of(name, secret_);
    return true;
  }
  bool end_object() override {
    Json object = stack_.back().members.close();
    stack_.pop_back();
    return put(std::move(object));
  }
  bool start_array(std::size_t) override {
    if (!deeper())
      return false;
    stack_.emplace_back().array = Json::array();
    return true;
  }
  bool end_array() override {
    Json array = std::move(stack_.back().array);
    stack_.pop_back();
    return put(std::move(array));
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  Json take() { return std::move(root_); }
  bool too_deep() const { return too_deep_; }

 private:
  bool deeper() {
    too_deep_ = stack_.size() == platform::deepest_json_nesting;
    return !too_deep_;
  }

  template <typename Value>
  bool put(Value&& value) {
    if (stack_.empty()) {
      root_ = Json(std::forward<Value>(value));
    } else if (Frame& frame = stack_.back(); frame.object) {
      frame.members.value_at(frame.slot) = Json(std::forward<Value>(value));
    } else {
      frame.array.push_back(Json(std::forward<Value>(value)));
    }
    return true;
  }

  Secret secret_{};
  std::vector<Frame> stack_;
  Json root_;
  bool too_deep_ = false;
};

}  // namespace

std::expected<nlohmann::ordered_json, std::string> read_ordered_json(std::string_view text) {
  // Every key takes at least three bytes, so a shorter text has fewer keys
  // than a slot can number.
  if (text.size() >= 0xFFFFFFFF)
    return std::unexpected(std::string("not JSON of less than 4 GiB"));
  OrderedBuilder builder;
  if (!Json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                       /*strict=*/true, /*ignore_comments=*/false)) {
    if (builder.too_deep())
      return std::unexpected(platform::nested_too_deep_text());
    return std::unexpected(std::string("not JSON"));
  }
  return builder.take();
}

}  // namespace velmoria::update
