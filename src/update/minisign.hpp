// Minisign public keys and signatures, and checking a package against them.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace velmoria::update {

// The minisign formats: a public-key file is an "untrusted comment:" line and
// the Base64 of "Ed", an 8-byte key id and the 32-byte Ed25519 key; a signature
// file is an "untrusted comment:" line, the Base64 of "Ed" (legacy, over the
// content) or "ED" (over the content's BLAKE2b-512 hash), the key id and the
// 64-byte signature, then a "trusted comment:" line and the Base64 of the
// global signature over the signature and the trusted comment.

using KeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED"
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

inline constexpr std::string_view signature_mismatch = "The signature verification failed";
inline constexpr std::string_view key_id_mismatch =
    "The signature was created with a different key than the one provided";
inline constexpr std::string_view trusted_comment_mismatch =
    "The trusted comment signature verification failed";

std::expected<MinisignPublicKey, std::string> parse_public_key_file(std::string_view text);
std::expected<MinisignSignature, std::string> parse_signature_file(std::string_view text);

// The forms the updater is configured and fed with: Base64 of the whole file.
std::expected<MinisignPublicKey, std::string> decode_public_key(std::string_view base64);
std::expected<MinisignSignature, std::string> decode_signature(std::string_view base64);

// Checks the key id, the signature over `content` and the global signature
// over the trusted comment, in that order; the error is one of the three
// mismatch messages above.
std::expected<void, std::string> verify_signature(const MinisignPublicKey& key,
                                                  const MinisignSignature& signature,
                                                  std::string_view content);

// Standard Base64 with padding (the alphabet minisign writes), strictly: no
// other character, no white space, padding only where it belongs, and no bits
// set beyond the last byte.
std::expected<std::string, std::string> decode_base64(std::string_view text);
std::string encode_base64(std::string_view bytes);

// The key id as minisign prints it: 16 upper-case hexadecimal digits, the
// stored little-endian bytes read as one number.
std::string key_id_text(const KeyId& key_id);

}  // namespace velmoria::update
