// Minisign keys and signatures: accepted, refused, and the Base64 they are read from.
#include "update/minisign.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/process.hpp"
#include "support/test_support.hpp"
#include "update/update_test_support.hpp"

namespace velmoria::update {
namespace {

using velmoria::testing::read_text;
using velmoria::testing::TempDir;
using velmoria::testing::TestSigningKey;
using velmoria::testing::write_text;

// The blank after \x04 ends the hex escape. The text holds no zero byte, so the view made from the
// literal covers the whole of it.
constexpr std::string_view package = "PK\x03\x04 pretend this is a release package";

// Runs the three steps in the order key, signature, content, and returns the first error. A bad
// key is therefore reported even when the signature is bad too, and the tests can compare one text
// whichever step refused.
std::expected<void, std::string> verify_base64(std::string_view key_base64,
                                               std::string_view signature_base64,
                                               std::string_view content) {
  const auto key = decode_public_key(key_base64);
  if (!key)
    return std::unexpected(key.error());
  const auto signature = decode_signature(signature_base64);
  if (!signature)
    return std::unexpected(signature.error());
  return verify_signature(*key, *signature, content);
}

// Replaces the line `index` (from 0) of a file's text.
std::string with_line(std::string_view file, std::size_t index, std::string_view line) {
  // A line counts once its '\n' is reached, so text after the last '\n' would be lost. The result
  // again has a '\n' after every line.
  std::vector<std::string> lines;
  std::string current;
  for (const char c : file) {
    if (c == '\n') {
      lines.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  // at() throws when the file has fewer lines than the caller assumed, so a case cannot silently
  // go on with an unchanged file.
  lines.at(index) = line;
  std::string joined;
  for (const auto& each : lines)
    joined += each + "\n";
  return joined;
}

// Returns the line without its '\n', counting from 0. The file must hold at least `index` line
// ends. A last line without a '\n' is returned whole, because substr cuts an overlong count at the
// end of the text.
std::string line_of(std::string_view file, std::size_t index) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < index; ++i)
    start = file.find('\n', start) + 1;
  return std::string(file.substr(start, file.find('\n', start) - start));
}

TEST(Signature, AcceptsPrehashedAndLegacySignaturesOfTheConfiguredKey) {
  const TestSigningKey key;
  // A prehashed signature ("ED") covers a hash of the content, a legacy one ("Ed") the content
  // itself. Both must verify, and the parser has to tell them apart by these two letters.
  for (const bool prehashed : {true, false}) {
    const std::string signature = key.signature_file(package, {.prehashed = prehashed});
    EXPECT_TRUE(verify_base64(key.public_key_base64(), encode_base64(signature), package))
        << (prehashed ? "ED" : "Ed");
    EXPECT_EQ(parse_signature_file(signature)->prehashed, prehashed);
  }
}

TEST(Signature, RefusesChangedContentAnotherKeyAndAChangedTrustedComment) {
  const TestSigningKey key;
  const std::string signature = key.signature_file(package);

  std::string tampered(package);
  // Flips the lowest bit of the last byte, 'e' (0x65) to 'd' (0x64): same length, one bit changed.
  // The next check keeps the bytes and drops the last one instead.
  tampered.back() ^= 1;
  EXPECT_EQ(verify_base64(key.public_key_base64(), encode_base64(signature), tampered).error(),
            signature_mismatch);
  EXPECT_EQ(verify_base64(key.public_key_base64(), encode_base64(signature),
                          package.substr(0, package.size() - 1))
                .error(),
            signature_mismatch);

  // The key id is compared before the signature, so a signature by a different key is reported as
  // the wrong key and not as changed content.
  const TestSigningKey other;
  EXPECT_EQ(verify_base64(other.public_key_base64(), encode_base64(signature), package).error(),
            key_id_mismatch);

  // Another key that claims the same id is still found out by the signature.
  TestSigningKey impostor;
  impostor.key_id = key.key_id;
  EXPECT_EQ(verify_base64(impostor.public_key_base64(), encode_base64(signature), package).error(),
            signature_mismatch);

  const std::string new_comment = with_line(signature, 2, "trusted comment: timestamp:1\tfile:x");
  EXPECT_EQ(verify_base64(key.public_key_base64(), encode_base64(new_comment), package).error(),
            trusted_comment_mismatch);

  // Switching the algorithm byte makes the same signature speak of other bytes.
  auto switched = decode_base64(line_of(signature, 1)).value();
  // "ED" becomes "Ed", so the verifier checks the signature against the content itself instead of
  // its hash. Key id and signature bytes stay the same, which leaves the signature check as the
  // step that refuses.
  switched[1] = 'd';
  EXPECT_EQ(verify_base64(key.public_key_base64(),
                          encode_base64(with_line(signature, 1, encode_base64(switched))), package)
                .error(),
            signature_mismatch);
}

TEST(Signature, RefusesMalformedKeysAndSignaturesWithTheirReason) {
  const TestSigningKey key;
  const std::string signature = key.signature_file(package);
  const std::string good_key = key.public_key_base64();
  const std::string good_signature = encode_base64(signature);
  struct Case {
    std::string key;
    std::string signature;
    std::string error;
  };
  const std::string key_file = key.public_key_file();
  // The cases follow the order of the checks: Base64, number of lines, length, then algorithm.
  // Each spoils one thing and keeps the rest good, so the expected reason is the first one met.
  // Cases for the signature use the good key, since a bad key would be reported first.
  for (const Case& c : {
           // An empty text passes as Base64 and fails for its missing lines. "Ed12345678short" is
           // 15 bytes where 42 are needed: 2 for the algorithm, 8 for the key id and 32 for the
           // key. 42 times 'x' has the right length, so it gets as far as the algorithm check. A
           // signature line needs 74 bytes, 2 + 8 + 64, and is tested the same way.
           Case{"", good_signature,
                "Invalid update public key: expected an untrusted comment "
                "line and a key line"},
           Case{"not base64!", good_signature, "Invalid update public key: it is not Base64 text"},
           Case{encode_base64(line_of(key_file, 1)), good_signature,
                "Invalid update public key: expected an untrusted comment line and a key line"},
           Case{encode_base64(with_line(key_file, 1, encode_base64("Ed12345678short"))),
                good_signature,
                "Invalid update public key: the key line does not hold a 42-byte key"},
           Case{encode_base64(with_line(key_file, 1, encode_base64(std::string(42, 'x')))),
                good_signature,
                "Invalid update public key: the key is not an Ed25519 minisign key"},
           Case{good_key, "",
                "Invalid update signature: expected an untrusted comment, a "
                "signature, a trusted comment and a global signature"},
           Case{good_key, encode_base64(with_line(signature, 2, "comment: x")),
                "Invalid update signature: expected an untrusted comment, a signature, a trusted "
                "comment and a global signature"},
           Case{good_key, encode_base64(with_line(signature, 1, "@@@")),
                "Invalid update signature: the signature line: it is not Base64 text"},
           Case{good_key, encode_base64(with_line(signature, 1, encode_base64("ED12"))),
                "Invalid update signature: the signature line does not hold a 74-byte signature"},
           Case{good_key,
                encode_base64(with_line(signature, 1, encode_base64(std::string(74, 'x')))),
                "Invalid update signature: the signature uses an unknown algorithm"},
           Case{good_key, encode_base64(with_line(signature, 3, encode_base64("short"))),
                "Invalid update signature: the global signature line does not hold 64 bytes"},
       }) {
    const auto verified = verify_base64(c.key, c.signature, package);
    ASSERT_FALSE(verified) << c.error;
    EXPECT_EQ(verified.error(), c.error);
  }
}

TEST(Base64, DecodesOnlyTheStandardAlphabet) {
  const std::string_view alphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  // Every byte as the last character of a group that needs no padding.
  for (int byte = 0; byte < 256; ++byte) {
    // The byte is appended as a char, so 0 makes a text of four characters with a zero byte at its
    // end and does not cut it short.
    const char c = static_cast<char>(byte);
    // '=' would make this padding and not a fourth character; the table below has "QUJ=" for that.
    if (c == '=')
      continue;
    const auto decoded = decode_base64(std::string("QUJ") + c);
    if (alphabet.find(c) != std::string_view::npos) {
      ASSERT_TRUE(decoded) << byte;
      // "QUJ" holds 'A', 'B' and the top two bits, 01, of a third byte; the last character
      // supplies the lower six. With 'D', index 3 in the alphabet, that byte is 0x40 | 3 = 0x43, a
      // 'C'.
      EXPECT_EQ(*decoded, std::string("AB") + static_cast<char>(0x40 | alphabet.find(c))) << byte;
    } else {
      ASSERT_FALSE(decoded) << byte;
      EXPECT_EQ(decoded.error(), "it is not Base64 text") << byte;
    }
  }
  struct Case {
    std::string text;
    std::optional<std::string> decoded;  // none: refused
  };
  // In "QR==" the 'R' is 17, binary 010001: its first two bits finish the 'A' and the other four,
  // 0001, belong to no byte. They must be zero, as in "QQ==", so that one content has one
  // spelling. The other refusals are missing or misplaced padding, text after padding, white
  // space, and characters outside the alphabet.
  for (const Case& c : {
           Case{"", ""},
           Case{"QQ==", "A"},
           Case{"QUI=", "AB"},
           Case{"QUJD", "ABC"},
           Case{"QR==", std::nullopt},  // bits beyond the last byte
           Case{"QUJ=", std::nullopt},
           Case{"QQ=", std::nullopt},
           Case{"QQ", std::nullopt},
           Case{"Q===", std::nullopt},
           Case{"=QUJ", std::nullopt},
           Case{"QQ==QUJD", std::nullopt},
           Case{"QU JD", std::nullopt},
           Case{"QUJD\n", std::nullopt},
           Case{"QUJD\xff", std::nullopt},
           Case{"QUJ\xaf", std::nullopt},  // read as "QUJ/" by the library alone
           Case{"QUJ-", std::nullopt},     // the URL-safe alphabet
           Case{"QUJ_", std::nullopt},
       }) {
    const auto decoded = decode_base64(c.text);
    EXPECT_EQ(decoded.has_value(), c.decoded.has_value()) << c.text;
    // The contents are compared when both sides have one; a difference in acceptance has already
    // been reported above.
    if (decoded && c.decoded) {
      EXPECT_EQ(*decoded, *c.decoded) << c.text;
    }
  }
}

TEST(Signature, RefusesAKeyOrSignatureTextOutsideTheAlphabet) {
  const TestSigningKey key;
  const std::string signature = key.signature_file(package);
  // Texts that hold a "/", written with a byte the library alone would read as one.
  const auto with_high_byte = [](std::string text) {
    // The test key is random, so its text may hold no '/'. A byte is then appended instead, which
    // keeps the text outside the alphabet either way.
    const auto slash = text.find('/');
    if (slash != std::string::npos)
      text[slash] = '\xff';
    else
      text += '\xff';
    return text;
  };
  EXPECT_EQ(
      verify_base64(with_high_byte(key.public_key_base64()), encode_base64(signature), package)
          .error(),
      "Invalid update public key: it is not Base64 text");
  EXPECT_EQ(
      verify_base64(key.public_key_base64(), with_high_byte(encode_base64(signature)), package)
          .error(),
      "Invalid update signature: it is not Base64 text");
  EXPECT_EQ(
      verify_base64(key.public_key_base64(),
                    encode_base64(with_line(signature, 1, with_high_byte(line_of(signature, 1)))),
                    package)
          .error(),
      "Invalid update signature: the signature line: it is not Base64 text");
}

TEST(Signature, ReadsFilesWithWindowsLineEnds) {
  const TestSigningKey key;
  std::string signature = key.signature_file(package);
  std::string crlf;
  for (const char c : signature)
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // The trusted comment is covered by the global signature, so this passes only if the '\r' is
  // taken off the lines before they are verified.
  EXPECT_TRUE(verify_base64(key.public_key_base64(), encode_base64(crlf), package));
}

// The minisign tool itself makes the key and the signatures, so the verifier
// is checked against the format as the tool writes it, not as we read it.
class SignatureFromMinisignTool : public ::testing::Test {
 protected:
  // Runs before each test, so each gets a new key pair. "-W" makes a key without a password, which
  // lets the tool run with nobody to answer a prompt. A failed ASSERT here keeps the test body
  // from running without a key.
  void SetUp() override {
    ASSERT_TRUE(run(
        {"-G", "-W", "-p", (folder / "key.pub").string(), "-s", (folder / "key.sec").string()}));
    write_text(folder / "package.zip", package);
  }

  // Reports just whether the tool ended successfully. Its input is the null device, so a question
  // from the tool cannot leave the test waiting.
  bool run(std::vector<std::string> arguments) {
    platform::SpawnRequest request;
    request.program = "minisign";
    request.arguments = std::move(arguments);
    request.stdin_stream = platform::Stdio::null();
    return velmoria::testing::run_to_end(request).status.success();
  }

  // Signs package.zip with the key from SetUp and returns the text of the signature file. Later
  // calls write to the same path, so a caller must keep the returned text and not reread the file.
  std::string sign(bool legacy) {
    std::vector<std::string> arguments = {"-S",
                                          "-s",
                                          (folder / "key.sec").string(),
                                          "-m",
                                          (folder / "package.zip").string(),
                                          "-x",
                                          (folder / "package.zip.minisig").string(),
                                          "-t",
                                          "velmoria-launcher 0.1.3"};
    // Without "-l" the tool makes a prehashed signature.
    if (legacy)
      arguments.emplace_back("-l");
    // An ASSERT cannot be used here, because it returns without a value and this function has to
    // return a string.
    EXPECT_TRUE(run(arguments));
    return read_text(folder / "package.zip.minisig");
  }

  TempDir folder;
};

// The tool writes the key id without its leading zeros.
std::string key_id_as_the_tool_writes_it(const KeyId& key_id) {
  const std::string text = key_id_text(key_id);
  // An id of nothing but zeros has no first other digit, so a single "0" stands for it.
  const auto first = text.find_first_not_of('0');
  return first == std::string::npos ? "0" : text.substr(first);
}

TEST_F(SignatureFromMinisignTool, VerifiesItsPrehashedAndLegacySignatures) {
  const std::string file = read_text(folder / "key.pub");
  const std::string key = encode_base64(file);
  const auto parsed_key = parse_public_key_file(file);
  ASSERT_TRUE(parsed_key) << parsed_key.error();
  // The configured form is 152 characters; the id written without its leading
  // zeros can make the file, and so the text, shorter.
  const std::size_t missing_zeros = 16 - key_id_as_the_tool_writes_it(parsed_key->key_id).size();
  EXPECT_EQ(file.size(), 113u - missing_zeros);
  // Base64 turns each started group of 3 bytes into 4 characters: 113 gives (113 + 2) / 3 * 4 =
  // 152. One missing zero still gives 152, two give 111 and so 148, which is why 152 is demanded
  // only for a full id.
  EXPECT_EQ(key.size(), (file.size() + 2) / 3 * 4);
  if (missing_zeros == 0) {
    EXPECT_EQ(key.size(), 152u);
  }
  for (const bool legacy : {false, true}) {
    const std::string signature = sign(legacy);
    const auto parsed = parse_signature_file(signature);
    ASSERT_TRUE(parsed) << parsed.error();
    EXPECT_EQ(parsed->prehashed, !legacy);
    // The parsed comment leaves out the "trusted comment: " that opens the line in the file.
    EXPECT_EQ(parsed->trusted_comment, "velmoria-launcher 0.1.3");
    EXPECT_TRUE(verify_base64(key, encode_base64(signature), package));
    EXPECT_EQ(verify_base64(key, encode_base64(signature), std::string(package) + "x").error(),
              signature_mismatch);
  }
  // This key was made by the test helper and has another id, so the refusal comes before the
  // signature is looked at.
  EXPECT_EQ(verify_base64(TestSigningKey().public_key_base64(), encode_base64(sign(false)), package)
                .error(),
            key_id_mismatch);
}

TEST_F(SignatureFromMinisignTool, KeyIdIsTheOneTheToolNames) {
  const std::string file = read_text(folder / "key.pub");
  const auto key = parse_public_key_file(file);
  ASSERT_TRUE(key);
  // Compares with the id in the tool's own comment line, so the order in which key_id_text writes
  // the bytes has to be the tool's order too.
  EXPECT_EQ(line_of(file, 0),
            "untrusted comment: minisign public key " + key_id_as_the_tool_writes_it(key->key_id));
}

}  // namespace
}  // namespace velmoria::update
