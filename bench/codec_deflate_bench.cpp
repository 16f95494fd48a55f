// The deflate adapter against zlib called directly with the same parameters
// on the same bytes (16 MB of text from /usr/share/doc, 16 MB of random
// bytes): deflate in 8192-byte writes with a 32768-byte output buffer, and
// inflate from 8192-byte pieces into 8192-byte reads, as PACK and UNPACK
// use it. Processor time is compared, as the machine may be shared; the
// adapter's overhead is printed at the end.
//
//   codec_deflate_bench [benchmark flags]
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "codec/zhandle.h"

namespace fs = std::filesystem;

namespace {

// Each input is held in a shared Sample that lives for the whole process. The adapter's deflate
// benchmark stores its compressed result there, the direct zlib deflate compares its own output
// with it, and both inflate benchmarks read it. The adapter's deflate therefore has to run before
// the other three for a given input. The reporter gathers each run's processor time by benchmark
// name, and main looks those names up again to divide adapter time by zlib time.
constexpr size_t kSize = 16 << 20;
constexpr size_t kChunk = 8192;

using Bytes = std::vector<uint8_t>;

Bytes DocText() {
  std::vector<fs::path> files;
  for (const auto& e :
       fs::recursive_directory_iterator("/usr/share/doc", fs::directory_options::skip_permission_denied)) {
    const auto ext = e.path().extension();
    if (e.is_regular_file() && ext != ".gz" && ext != ".xz" && ext != ".bz2" && ext != ".png" &&
        e.file_size() < (2 << 20))
      files.push_back(e.path());
  }
  // Directory iteration order is unspecified, so sorting makes the text the same on each run over
  // an unchanged folder.
  std::sort(files.begin(), files.end());
  Bytes out;
  // The file list is read again from the start if one pass gives less than kSize; with no files at
  // all the loop is skipped and the resize below yields only zero bytes.
  while (out.size() < kSize && !files.empty()) {
    for (const auto& f : files) {
      std::ifstream in(f, std::ios::binary);
      out.insert(out.end(), std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (out.size() >= kSize) break;
    }
  }
  out.resize(kSize);
  return out;
}

Bytes Random() {
  std::mt19937_64 rng(77);
  Bytes out(kSize);
  // kSize is a multiple of 8, so the last 8-byte copy ends exactly at the end of the buffer.
  for (size_t i = 0; i < kSize; i += 8) {
    const uint64_t v = rng();
    std::memcpy(out.data() + i, &v, 8);
  }
  return out;
}

struct Sample {
  Bytes data;
  Bytes packed;
};

// Built on first use and returned by mutable reference, because a benchmark fills in packed later.
// Index 0 is text and 1 is random, matching the Arg values and the names in main.
std::vector<Sample>& Samples() {
  static std::vector<Sample> samples = [] {
    std::vector<Sample> s(2);
    s[0].data = DocText();
    s[1].data = Random();
    return s;
  }();
  return samples;
}

// Compressed bytes are copied out of the 32768-byte buffer on both sides.
void BM_AdapterDeflate(benchmark::State& state) {
  Sample& s = Samples()[state.range(0)];
  Bytes out;
  // Room for 18,874,368 bytes, as random data grows slightly when deflated; clear() keeps the
  // capacity, so later iterations do not pay for reallocation.
  out.reserve(s.data.size() + s.data.size() / 8);
  for (auto _ : state) {
    out.clear();
    qv::ZHandlePtr h;
    qv::DeflateOpen(
        h,
        [&](qv::ZHandle& handle) {
          out.insert(out.end(), handle.buffer, handle.buffer + handle.count);
          return 0;
        },
        -1, 0);
    for (size_t i = 0; i < s.data.size(); i += kChunk)
      if (qv::DeflateWrite(h.get(), s.data.data() + i, static_cast<uint32_t>(std::min(kChunk, s.data.size() - i))) !=
          Z_OK)
        state.SkipWithError("write failed");
    if (qv::DeflateClose(h) != Z_OK) state.SkipWithError("close failed");
  }
  // Keeps the last iteration's stream for the benchmarks that follow; the copy is outside the
  // timed loop.
  s.packed = out;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.data.size()));
}

void BM_ZlibDeflate(benchmark::State& state) {
  Sample& s = Samples()[state.range(0)];
  Bytes out;
  out.reserve(s.data.size() + s.data.size() / 8);
  std::vector<uint8_t> buffer(qv::kZBufferSize);
  for (auto _ : state) {
    out.clear();
    z_stream z{};
    deflateInit2(&z, -1, Z_DEFLATED, MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    z.next_out = buffer.data();
    z.avail_out = qv::kZBufferSize;
    // Appends only the filled part of the buffer, then makes all of it available again: with
    // avail_out at 30000, 2768 bytes are copied.
    auto drain = [&] {
      out.insert(out.end(), buffer.data(), buffer.data() + (qv::kZBufferSize - z.avail_out));
      z.next_out = buffer.data();
      z.avail_out = qv::kZBufferSize;
    };
    for (size_t i = 0; i < s.data.size(); i += kChunk) {
      z.next_in = s.data.data() + i;
      z.avail_in = static_cast<uInt>(std::min(kChunk, s.data.size() - i));
      while (z.avail_in > 0) {
        deflate(&z, Z_NO_FLUSH);
        if (z.avail_out == 0) drain();
      }
    }
    while (deflate(&z, Z_FINISH) == Z_OK) drain();
    // Z_FINISH returns Z_OK while it needs more output space; when it reports Z_STREAM_END the
    // loop stops with the tail still in the buffer, which this call saves.
    drain();
    deflateEnd(&z);
  }
  // An empty packed means the adapter's deflate has not run for this input, for instance under a
  // benchmark filter, so there is nothing to compare.
  if (out != s.packed && !s.packed.empty()) state.SkipWithError("different bytes from the adapter");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.data.size()));
}

void BM_AdapterInflate(benchmark::State& state) {
  Sample& s = Samples()[state.range(0)];
  // An error set before the loop makes it run zero iterations, so the body never sees an empty
  // stream.
  if (s.packed.empty()) state.SkipWithError("run the deflate benchmarks first");
  Bytes out(s.data.size());
  for (auto _ : state) {
    size_t pos = 0, written = 0;
    qv::ZHandlePtr h;
    qv::InflateOpen(
        h,
        [&](qv::ZHandle& handle) {
          // Near the end n shrinks to what is left and then to 0, so pos never passes the end of
          // packed.
          const size_t n = std::min(kChunk, s.packed.size() - pos);
          std::memcpy(handle.buffer, s.packed.data() + pos, n);
          pos += n;
          handle.count = static_cast<int32_t>(n);
          return 0;
        },
        0);
    uint32_t got;
    int32_t r;
    // Once all 16,777,216 bytes are written the requested size is 0, which keeps the read inside
    // out. Success needs both the full length and Z_STREAM_END.
    do {
      r = qv::InflateRead(h.get(), out.data() + written, static_cast<uint32_t>(std::min(kChunk, out.size() - written)),
                          got);
      written += got;
    } while (got > 0 && r == Z_OK);
    qv::InflateClose(h);
    if (r != Z_STREAM_END || written != s.data.size()) state.SkipWithError("inflate failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.data.size()));
}

void BM_ZlibInflate(benchmark::State& state) {
  Sample& s = Samples()[state.range(0)];
  if (s.packed.empty()) state.SkipWithError("run the deflate benchmarks first");
  Bytes out(s.data.size());
  std::vector<uint8_t> buffer(qv::kZBufferSize);
  for (auto _ : state) {
    size_t pos = 0;
    z_stream z{};
    inflateInit2(&z, MAX_WBITS);
    int r = Z_OK;
    // Set once, since inflate advances it and the 8192-byte reads land one after another in out.
    z.next_out = out.data();
    while (r == Z_OK && z.total_out < out.size()) {
      z.avail_out = static_cast<uInt>(std::min<size_t>(kChunk, out.size() - z.total_out));
      while (r == Z_OK && z.avail_out > 0) {
        // If packed runs out early, n is 0 and inflate ends up returning Z_BUF_ERROR, which stops
        // both loops.
        if (z.avail_in == 0) {
          const size_t n = std::min(kChunk, s.packed.size() - pos);
          std::memcpy(buffer.data(), s.packed.data() + pos, n);
          pos += n;
          z.next_in = buffer.data();
          z.avail_in = static_cast<uInt>(n);
        }
        r = inflate(&z, Z_SYNC_FLUSH);
      }
    }
    // All output can be present while r is still Z_OK, because the end of the stream has not been
    // processed; this call has no output space and only consumes that remainder.
    if (r == Z_OK) r = inflate(&z, Z_SYNC_FLUSH);
    inflateEnd(&z);
    if (r != Z_STREAM_END) state.SkipWithError("inflate failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.data.size()));
}

// Benchmarks run in registration order, so this line must stay first to supply packed. MinTime(2)
// also becomes part of the name that main rebuilds.
BENCHMARK(BM_AdapterDeflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ZlibDeflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_AdapterInflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_ZlibInflate)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Keyed by full benchmark name. Values are per iteration in the benchmark's own unit,
  // milliseconds here, which cancels out in the ratio; failed runs are left out.
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred) seconds[r.benchmark_name()] = r.GetAdjustedCPUTime();
    // Passing the runs on keeps the usual console table.
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nadapter time / zlib time (1.05 = 5%% overhead)\n");
  const char* names[] = {"text", "random"};
  for (int i = 0; i < 2; ++i) {
    // Must match the library's generated name, such as BM_ZlibDeflate/0/min_time:2.000; a changed
    // MinTime or extra argument would make the lookups miss.
    const std::string arg = std::string("/").append(std::to_string(i)) + "/min_time:2.000";
    // Gives 0.0 when either run was filtered out or failed, so a printed 0.000 means no result.
    auto ratio = [&](const char* a, const char* b) {
      auto x = reporter.seconds.find(std::string(a) + arg), y = reporter.seconds.find(std::string(b) + arg);
      return x == reporter.seconds.end() || y == reporter.seconds.end() ? 0.0 : x->second / y->second;
    };
    std::printf("%-6s deflate %.3f  inflate %.3f\n", names[i], ratio("BM_AdapterDeflate", "BM_ZlibDeflate"),
                ratio("BM_AdapterInflate", "BM_ZlibInflate"));
  }
  benchmark::Shutdown();
  return 0;
}
