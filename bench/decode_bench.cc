// Decoding speed of the text reader for UTF-8 and GB 18030 input.
#include <benchmark/benchmark.h>
#include <unicode/ucnv.h>

#include "corpus.h"
#include "files/text_file.h"

namespace {

std::string to_gb18030(const std::string& utf8) {
  UErrorCode status = U_ZERO_ERROR;
  std::string bytes(utf8.size() * 2, '\0');
  const int32_t length =
      ucnv_convert("gb18030", "UTF-8", bytes.data(), static_cast<int32_t>(bytes.size()),
                   utf8.data(), static_cast<int32_t>(utf8.size()), &status);
  bytes.resize(U_SUCCESS(status) ? length : 0);
  return bytes;
}

void decode(benchmark::State& state, const std::string& bytes, const char* label) {
  for (auto _ : state) benchmark::DoNotOptimize(molan::decode_text(bytes, label, "corpus"));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_decode_utf8(benchmark::State& state) {
  decode(state, molan::bench::corpus("prose"), "utf-8");
}
void BM_decode_gb18030(benchmark::State& state) {
  static const std::string bytes = to_gb18030(molan::bench::corpus("prose"));
  decode(state, bytes, "gb18030");
}
BENCHMARK(BM_decode_utf8)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_decode_gb18030)->Unit(benchmark::kMillisecond);

}  // namespace
