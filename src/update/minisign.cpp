// Reading minisign keys and signatures and verifying them with libsodium.
#include "update/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/rules/base64.hpp"
#include "platform/rules/expected_chain.hpp"

namespace velmoria::update {
namespace {

// The blank after the colon is part of both prefixes, so a line that stops at the colon is
// refused, and the trusted comment that is kept starts right after that blank.
constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

// Both decode_base64 and verify_signature call this before using libsodium. Concurrent first
// callers wait for the one that runs the initialisation; if it throws, the flag stays unset and
// the next call tries again.
void ensure_sodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0)
      throw std::runtime_error("libsodium could not be initialised");
  });
}

// The file's lines, each without its line feed and a carriage return before
// it; blank lines at the end do not count.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into `text`, so they are valid only as long as the caller's buffer is.
  std::vector<std::string_view> lines;
  // "a\r\nb\n\n" gives "a", "b" and an empty line, which is then dropped at the end, leaving two
  // lines. A blank line in the middle stays and makes the callers' line counts fail.
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    lines.push_back(line);
    // Without this exit the last line would never be removed: npos + 1 wraps to 0, and the loop
    // would go on with the same text.
    if (end == std::string_view::npos)
      break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && lines.back().empty())
    lines.pop_back();
  return lines;
}

// Copies exactly N bytes and checks nothing: `from` must hold at least N, which the callers ensure
// by testing the decoded size first.
template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& to, std::string_view from) {
  std::memcpy(to.data(), from.data(), N);
}

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

}  // namespace

std::expected<std::string, std::string> decode_base64(std::string_view text) {
  // The library's decoder takes any byte from 0x80 up as "/", which would let
  // one key or signature be written in many texts.
  const auto standard = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
  };
  // This also refuses blanks and line breaks. Where "=" may stand is left to the decoder below.
  if (!std::ranges::all_of(text, standard))
    return std::unexpected(std::string("it is not Base64 text"));
  ensure_sodium();
  // Room for every full group of four characters plus one spare group: 56 characters give 45 bytes
  // of room for a 42-byte key. The real length is set after decoding.
  std::string decoded(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium does not fail on text left over after the padding but reports
  // where it stopped. "QQ==QQ==" would decode to "A" with the end at 4, so the end is compared
  // with the text's own.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(),
                        text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::unexpected(std::string("it is not Base64 text"));
  }
  decoded.resize(length);
  return decoded;
}

std::string encode_base64(std::string_view bytes) {
  return platform::base64_text(bytes);
}

std::string key_id_text(const KeyId& key_id) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  // Walks from the last stored byte to the first, as the id is little-endian: the bytes 01 02 up
  // to 08 become "0807060504030201". Each byte gives two digits, so leading zeros stay.
  for (auto byte = key_id.rbegin(); byte != key_id.rend(); ++byte) {
    text += digits[*byte >> 4];
    text += digits[*byte & 0xF];
  }
  return text;
}

std::expected<MinisignPublicKey, std::string> parse_public_key_file(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.size() != 2 || !lines[0].starts_with(untrusted_prefix))
    return std::unexpected(std::string("expected an untrusted comment line and a key line"));
  const auto decoded = decode_base64(lines[1]);
  if (!decoded)
    return std::unexpected("the key line: " + decoded.error());
  // 2 bytes of algorithm, 8 of key id and 32 of key. This exact size is what keeps the fixed
  // offsets and copies below in range.
  if (decoded->size() != 42)
    return std::unexpected(std::string("the key line does not hold a 42-byte key"));
  if (!decoded->starts_with("Ed"))
    return std::unexpected(std::string("the key is not an Ed25519 minisign key"));
  MinisignPublicKey key;
  copy_bytes(key.key_id, std::string_view(*decoded).substr(2, 8));
  copy_bytes(key.key, std::string_view(*decoded).substr(10, 32));
  return key;
}

std::expected<MinisignSignature, std::string> parse_signature_file(std::string_view text) {
  const auto lines = lines_of(text);
  // The count is tested first, so that lines[2] exists when its prefix is looked at.
  if (lines.size() != 4 || !lines[0].starts_with(untrusted_prefix) ||
      !lines[2].starts_with(trusted_prefix)) {
    return std::unexpected(std::string(
        "expected an untrusted comment, a signature, a trusted comment and a global signature"));
  }
  const auto signature = decode_base64(lines[1]);
  if (!signature)
    return std::unexpected("the signature line: " + signature.error());
  if (signature->size() != 74)
    return std::unexpected(std::string("the signature line does not hold a 74-byte signature"));
  MinisignSignature parsed;
  // The two algorithms differ only in the case of the second letter. "Ed" leaves `prehashed`
  // false, and verify_signature then checks the content itself.
  if (signature->starts_with("ED"))
    parsed.prehashed = true;
  else if (!signature->starts_with("Ed"))
    return std::unexpected(std::string("the signature uses an unknown algorithm"));
  copy_bytes(parsed.key_id, std::string_view(*signature).substr(2, 8));
  copy_bytes(parsed.signature, std::string_view(*signature).substr(10, 64));
  // Copied into the result's own string, because decode_signature parses a temporary text. Nothing
  // vouches for the comment until verify_signature has checked the global signature.
  parsed.trusted_comment = lines[2].substr(trusted_prefix.size());
  const auto global = decode_base64(lines[3]);
  if (!global)
    return std::unexpected("the global signature line: " + global.error());
  if (global->size() != 64)
    return std::unexpected(std::string("the global signature line does not hold 64 bytes"));
  copy_bytes(parsed.global_signature, *global);
  return parsed;
}

// Two layers of Base64 are undone: the whole file here, its key line in parse_public_key_file.
// Errors of either layer get the same prefix, as in "Invalid update public key: the key line: it
// is not Base64 text".
std::expected<MinisignPublicKey, std::string> decode_public_key(std::string_view base64) {
  return decode_base64(base64) | platform::and_then(parse_public_key_file) |
         platform::transform_error(
             [](std::string error) { return "Invalid update public key: " + error; });
}

std::expected<MinisignSignature, std::string> decode_signature(std::string_view base64) {
  return decode_base64(base64) | platform::and_then(parse_signature_file) |
         platform::transform_error(
             [](std::string error) { return "Invalid update signature: " + error; });
}

std::expected<void, std::string> verify_signature(const MinisignPublicKey& key,
                                                  const MinisignSignature& signature,
                                                  std::string_view content) {
  ensure_sodium();
  // The id only tells a wrong key from a damaged package in the error text; the proof is the
  // signature check that follows.
  if (key.key_id != signature.key_id)
    return std::unexpected(std::string(key_id_mismatch));

  // Declared outside the branch because `message` may point into it until the check below. Its 64
  // bytes are the BLAKE2b-512 length that "ED" signatures are made over.
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  std::string_view message = content;
  if (signature.prehashed) {
    crypto_generichash(hash.data(), hash.size(), bytes_of(content), content.size(), nullptr, 0);
    message = std::string_view(reinterpret_cast<const char*>(hash.data()), hash.size());
  }
  if (crypto_sign_verify_detached(signature.signature.data(), bytes_of(message), message.size(),
                                  key.key.data()) != 0) {
    return std::unexpected(std::string(signature_mismatch));
  }

  // The 64 raw signature bytes followed by the comment without its prefix or line end. Signing
  // them together ties the comment to this signature, so one taken from another signature file
  // fails.
  std::string global_message(reinterpret_cast<const char*>(signature.signature.data()),
                             signature.signature.size());
  global_message += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(), bytes_of(global_message),
                                  global_message.size(), key.key.data()) != 0) {
    return std::unexpected(std::string(trusted_comment_mismatch));
  }
  return {};
}

}  // namespace velmoria::update
