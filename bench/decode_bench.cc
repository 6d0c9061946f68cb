// Decoding speed of the text reader for UTF-8, GB 18030 and GBK ("ANSI") input.
#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

#include "corpus.h"
#include "files/text_file.h"

namespace {

// utf8 in the encoding named, with a substitute for what it cannot hold.
std::string encode(const std::string& utf8, const char* encoding) {
  UErrorCode status = U_ZERO_ERROR;
  // Room for twice the UTF-8 length.
  std::string bytes(utf8.size() * 2, '\0');
  const int32_t length =
      ucnv_convert(encoding, "UTF-8", bytes.data(), static_cast<int32_t>(bytes.size()), utf8.data(),
                   static_cast<int32_t>(utf8.size()), &status);
  // On any failure, including output that does not fit the buffer, the result is empty, not
  // partial.
  bytes.resize(U_SUCCESS(status) ? length : 0);
  return bytes;
}

void decode(benchmark::State& state, const std::string& bytes, const char* label) {
  for (auto _ : state) benchmark::DoNotOptimize(molan::decode_text(bytes, label, "corpus"));
  // Throughput counts the encoded bytes, so the GB figures rest on their own input size, not on
  // the UTF-8 size.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_decode_utf8(benchmark::State& state) {
  decode(state, molan::bench::corpus("prose"), "utf-8");
}
void BM_decode_gb18030(benchmark::State& state) {
  // Static: the encoding is done once, outside every timed loop and repetition.
  static const std::string bytes = encode(molan::bench::corpus("prose"), "gb18030");
  decode(state, bytes, "gb18030");
}
void BM_decode_ansi(benchmark::State& state) {
  static const std::string bytes = encode(molan::bench::corpus("prose"), "GBK");
  // GBK bytes decoded under the label "ANSI", so this times what the reader does with that label.
  decode(state, bytes, "ANSI");
}
BENCHMARK(BM_decode_utf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_decode_gb18030)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_decode_ansi)->Unit(benchmark::kMillisecond);

}  // namespace
