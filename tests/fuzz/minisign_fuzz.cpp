// Keys and signatures from the configuration and the feed. Any text is read
// without fault, strict Base64 reads back to its own text, and a package
// signed with a fixed key verifies while any change to a signed byte (the
// content, the signature, the key id, the trusted comment, the global
// signature) is refused, whether made to the parsed fields or to the file.
//
// Input: a flags byte (bit 0: prehashed), two bytes of position, one byte to
// change it with, then the trusted comment up to the first line feed and the
// content after it.
#include <sodium.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_property.hpp"
#include "update/minisign.hpp"

namespace {

using namespace velmoria::update;

using velmoria::fuzz::fail;

struct Signer {
  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key{};
  KeyId key_id{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

  Signer() {
    if (sodium_init() < 0)
      std::abort();
    std::array<unsigned char, crypto_sign_SEEDBYTES> seed{};
    seed.fill(7);
    crypto_sign_seed_keypair(public_key.data(), secret_key.data(), seed.data());
  }

  std::string sign(std::string_view message) const {
    std::array<unsigned char, crypto_sign_BYTES> signature{};
    crypto_sign_detached(signature.data(), nullptr,
                         reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         secret_key.data());
    return {reinterpret_cast<const char*>(signature.data()), signature.size()};
  }

  std::string key_id_bytes() const {
    return {reinterpret_cast<const char*>(key_id.data()), key_id.size()};
  }

  std::string public_key_file() const {
    return "untrusted comment: minisign public key " + key_id_text(key_id) + "\n" +
           encode_base64(
               "Ed" + key_id_bytes() +
               std::string(reinterpret_cast<const char*>(public_key.data()), public_key.size())) +
           "\n";
  }

  std::string signature_file(std::string_view content, std::string_view comment,
                             bool prehashed) const {
    std::string message(content);
    if (prehashed) {
      std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
      crypto_generichash(hash.data(), hash.size(),
                         reinterpret_cast<const unsigned char*>(content.data()), content.size(),
                         nullptr, 0);
      message.assign(reinterpret_cast<const char*>(hash.data()), hash.size());
    }
    const std::string signature = sign(message);
    const std::string global = sign(signature + std::string(comment));
    return "untrusted comment: signature from minisign secret key\n" +
           encode_base64(std::string(prehashed ? "ED" : "Ed") + key_id_bytes() + signature) +
           "\ntrusted comment: " + std::string(comment) + "\n" + encode_base64(global) + "\n";
  }
};

bool same(const MinisignSignature& a, const MinisignSignature& b) {
  return a.prehashed == b.prehashed && a.key_id == b.key_id && a.signature == b.signature &&
         a.trusted_comment == b.trusted_comment && a.global_signature == b.global_signature;
}

void read_any_text(std::string_view text) {
  (void)parse_public_key_file(text);
  (void)decode_public_key(text);
  if (const auto signature = parse_signature_file(text)) {
    const auto decoded = decode_signature(encode_base64(text));
    if (!decoded || !same(*decoded, *signature))
      fail("a signature file reads otherwise from its Base64");
  }
  (void)decode_signature(text);
  if (const auto bytes = decode_base64(text); bytes && encode_base64(*bytes) != text)
    fail("strict Base64 does not encode back to its own text");
  const auto round = decode_base64(encode_base64(text));
  if (!round || *round != text)
    fail("Base64 does not decode back to the bytes encoded");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Signer signer;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  read_any_text(input);
  if (size < 4)
    return 0;

  const bool prehashed = (data[0] & 1) != 0;
  const std::size_t position = static_cast<std::size_t>(data[1]) << 8 | data[2];
  const auto change = static_cast<char>(data[3] == 0 ? 1 : data[3]);
  std::string_view rest = input.substr(4);
  const auto line_end = rest.find('\n');
  std::string comment(rest.substr(0, line_end));
  // A trusted comment is one line: the file format has no way to write more.
  std::erase_if(comment, [](char c) { return c == '\n' || c == '\r'; });
  const std::string content(line_end == std::string_view::npos ? "" : rest.substr(line_end + 1));

  const auto key = parse_public_key_file(signer.public_key_file());
  if (!key)
    fail("the fixed public key does not read");
  const std::string file = signer.signature_file(content, comment, prehashed);
  const auto signature = parse_signature_file(file);
  if (!signature)
    fail("a signature file made as minisign makes it does not read");
  if (signature->trusted_comment != comment || signature->prehashed != prehashed)
    fail("the signature file reads with other fields than it was made with");
  if (!verify_signature(*key, *signature, content))
    fail("a correct signature is refused");

  if (!content.empty()) {
    std::string changed = content;
    changed[position % changed.size()] ^= change;
    if (verify_signature(*key, *signature, changed))
      fail("a changed content byte was accepted");
  }
  {
    std::string longer = content + std::string(1, change);
    if (verify_signature(*key, *signature, longer))
      fail("content with a byte more was accepted");
  }

  // Each signed field of the parsed signature, one byte changed.
  constexpr std::size_t field_bytes = 8 + 64 + 64;
  const std::size_t comment_bytes = signature->trusted_comment.size();
  const std::size_t at = position % (field_bytes + comment_bytes + 1);
  MinisignSignature forged = *signature;
  if (at < 8)
    forged.key_id[at] ^= static_cast<std::uint8_t>(change);
  else if (at < 8 + 64)
    forged.signature[at - 8] ^= static_cast<std::uint8_t>(change);
  else if (at < field_bytes)
    forged.global_signature[at - 8 - 64] ^= static_cast<std::uint8_t>(change);
  else if (at < field_bytes + comment_bytes)
    forged.trusted_comment[at - field_bytes] ^= change;
  else
    forged.prehashed = !forged.prehashed;
  if (verify_signature(*key, forged, content))
    fail("a changed signed field was accepted");

  // The file with one byte changed: if it still verifies, nothing signed moved.
  std::string changed_file = file;
  changed_file[position % changed_file.size()] ^= change;
  if (const auto reread = parse_signature_file(changed_file);
      reread && verify_signature(*key, *reread, content) && !same(*reread, *signature))
    fail("a signature file with a changed signed byte was accepted");
  return 0;
}
