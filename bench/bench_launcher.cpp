// The installer download's writer: 64 MiB in 64 KiB pieces through the hashing writer (hash,
// count, write each piece), against SHA-256 plus write(2) of the same pieces in the same run.
// `ratio` is ours over that baseline; the goal is at most 1.25.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "launcher/download.h"

namespace {

constexpr std::size_t kPiece = 64 * 1024;
constexpr std::size_t kTotal = 64 * 1024 * 1024;

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_installer_stream(benchmark::State& state) {
  std::string piece(kPiece, '\0');
  for (std::size_t i = 0; i < kPiece; ++i) piece[i] = static_cast<char>(i * 131 + 7);
  // /dev/null: the cost of the write calls without the disk, the same for both sides.
  const std::string path = "/dev/null";
  double ours = 0, base = 0;
  for (auto _ : state) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    auto t0 = std::chrono::steady_clock::now();
    {
      korvid::launcher::HashingWriter w(fd);
      for (std::size_t n = 0; n < kTotal; n += kPiece)
        if (!w.write(piece)) state.SkipWithError("write failed");
      benchmark::DoNotOptimize(w.finish());
    }
    ours += seconds_since(t0);
    state.PauseTiming();
    t0 = std::chrono::steady_clock::now();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
    for (std::size_t n = 0; n < kTotal; n += kPiece) {
      EVP_DigestUpdate(ctx, piece.data(), piece.size());
      if (::write(fd, piece.data(), piece.size()) != static_cast<ssize_t>(piece.size()))
        state.SkipWithError("write failed");
    }
    unsigned char md[32];
    unsigned int len = 0;
    EVP_DigestFinal_ex(ctx, md, &len);
    benchmark::DoNotOptimize(md);
    EVP_MD_CTX_free(ctx);
    base += seconds_since(t0);
    ::close(fd);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(kTotal) * state.iterations());
  state.counters["ratio"] = ours / base;
}
BENCHMARK(BM_installer_stream)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
