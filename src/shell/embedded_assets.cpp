// Finding an embedded page file and decompressing it.
#include "shell/embedded_assets.hpp"

#include <brotli/decode.h>

#include <memory>

namespace velmoria::shell {

// Looks up a page file by exact path and unpacks it in memory in one pass. The lookup scans the
// asset table in order and returns a pointer to the table's own entry, or null, which the caller
// must check before passing the entry to decompress_asset. A failed decode comes back as a text
// that names the asset's path.
const EmbeddedAsset* find_embedded_asset(std::string_view path) {
  for (const auto& asset : embedded_assets()) {
    if (asset.path == path)
      return &asset;
  }
  return nullptr;
}

std::expected<std::string, std::string> decompress_asset(const EmbeddedAsset& asset) {
  const auto failure = [&](std::string_view reason) {
    return std::unexpected("Embedded asset " + std::string(asset.path) +
                           " cannot be decoded: " + std::string(reason));
  };

  const std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder)
    return failure("out of memory");

  // The recorded size bounds the output, so a damaged stream cannot make it grow.
  std::string output(asset.size, '\0');
  std::size_t available_in = asset.compressed.size();
  const std::uint8_t* next_in = asset.compressed.data();
  std::size_t available_out = output.size();
  auto* next_out = reinterpret_cast<std::uint8_t*>(output.data());
  // One call is enough because the whole input and the whole output buffer are given at once. A
  // request for more of either is therefore a failure: with a recorded size of 10, a stream of 12
  // bytes fills the buffer and asks for more output.
  const auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                    &available_out, &next_out, nullptr);
  switch (result) {
    case BROTLI_DECODER_RESULT_SUCCESS:
      // With a recorded size of 10, a stream of 8 bytes succeeds but leaves available_out at 2;
      // the result would end in two zero bytes.
      if (available_out != 0)
        return failure("shorter than its recorded size");
      if (available_in != 0)
        return failure("data after the end of the stream");
      return output;
    case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
      return failure("longer than its recorded size");
    case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
      return failure("the data ends early");
    case BROTLI_DECODER_RESULT_ERROR:
      break;
  }
  return failure(BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
}

}  // namespace velmoria::shell
