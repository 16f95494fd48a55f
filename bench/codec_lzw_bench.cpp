// LZW compressor and expander speed, side by side with the classic Unix
// `compress` (Debian package ncompress) on the same bytes: 16 MB of text
// from /usr/share/doc and 16 MB of random bytes. compress runs as a child
// process reading a file in the page cache and writing to /dev/null; our
// codec works in memory through the same interfaces PACK and UNPACK bind
// (bytes into an 8192-byte block buffer, blocks of 8192 bytes out).
// Processor time is compared, as the machine may be shared; the ratios
// ours/compress are printed at the end.
//
//   codec_lzw_bench [benchmark flags]     work files in $TMPDIR or /tmp
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "codec/lzw_compress.h"
#include "codec/lzw_expand.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kSize = 16 << 20;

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
  std::sort(files.begin(), files.end());
  Bytes out;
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
  std::mt19937_64 rng(99);
  Bytes out(kSize);
  for (size_t i = 0; i < kSize; i += 8) {
    const uint64_t v = rng();
    std::memcpy(out.data() + i, &v, 8);
  }
  return out;
}

// What PACK binds: its 8192-byte block buffer, written out when full.
struct BlockSink {
  uint8_t block[8192];
  uint32_t count = 0;
  Bytes written;
  qv::CodecBlockSink Sink() {
    return {block, &count, sizeof block, [this] { written.insert(written.end(), block, block + count); }};
  }
};

struct Sample {
  std::string name;
  Bytes data;
  Bytes packed;      // our compressed stream
  std::string path;  // the data as a file
};

struct Corpus {
  std::unique_ptr<qv::LzwCompressAreas> compressAreas = std::make_unique<qv::LzwCompressAreas>();
  std::unique_ptr<qv::LzwExpandAreas> areas = std::make_unique<qv::LzwExpandAreas>();
  std::vector<Sample> samples;
  fs::path dir;
  Corpus() {
    const char* tmp = std::getenv("TMPDIR");
    dir = fs::path(tmp ? tmp : "/tmp") / "qvzip_codec_lzw_bench";
    fs::create_directories(dir);
    samples.push_back({"text", DocText(), {}, {}});
    samples.push_back({"random", Random(), {}, {}});
    for (Sample& s : samples) {
      s.path = (dir / s.name).string();
      std::ofstream(s.path, std::ios::binary).write(reinterpret_cast<const char*>(s.data.data()), s.data.size());
      for (int bits : {12, 16}) {
        const std::string cmd = std::string("compress -f -c -b").append(std::to_string(bits)) + " " + s.path + " > " +
                                s.path + ".b" + std::to_string(bits) + ".Z";
        if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", cmd.c_str());
      }
    }
  }
  ~Corpus() { fs::remove_all(dir); }
};

Corpus& TheCorpus() {
  static Corpus corpus;
  return corpus;
}

Bytes Compress(qv::LzwCompressAreas& areas, const Bytes& data) {
  BlockSink sink;
  sink.written.reserve(data.size() + data.size() / 2);
  qv::LzwCompressor lzw;
  lzw.areas = &areas;
  lzw.sink = sink.Sink();
  qv::LzwStart(lzw);
  // PACK reads the file in chunks of 8192 bytes.
  for (size_t i = 0; i < data.size(); i += 8192)
    qv::LzwPutBytes(lzw, data.data() + i, std::min<size_t>(8192, data.size() - i));
  qv::LzwFinish(lzw);
  return std::move(sink.written);
}

void BM_LzwCompress(benchmark::State& state) {
  Corpus& c = TheCorpus();
  Sample& s = c.samples[state.range(0)];
  for (auto _ : state) {
    s.packed = Compress(*c.compressAreas, s.data);
    benchmark::DoNotOptimize(s.packed.data());
  }
  state.SetLabel(s.name + " ratio " + std::to_string(100 * s.packed.size() / s.data.size()) + "%");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.data.size()));
}

void BM_LzwExpand(benchmark::State& state) {
  Corpus& c = TheCorpus();
  Sample& s = c.samples[state.range(0)];
  if (s.packed.empty()) s.packed = Compress(*c.compressAreas, s.data);
  Bytes out(s.data.size());
  auto lzw = std::make_unique<qv::LzwExpander>();
  lzw->areas = c.areas.get();
  size_t pos = 0, written = 0;
  lzw->io.getBlock = [&](uint8_t* d, uint32_t want) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>({want, 8192, s.packed.size() - pos}));
    std::memcpy(d, s.packed.data() + pos, n);
    pos += n;
    return n;
  };
  lzw->io.blockRemaining = [] { return 0u; };
  lzw->io.writeOutput = [&](const uint8_t* d, uint32_t n) {
    std::memcpy(out.data() + written, d, std::min<size_t>(n, out.size() - written));
    written += n;
  };
  lzw->io.closeOutput = [] {};
  lzw->io.writeLine = [](const std::string&) {};
  lzw->io.askYesNo = [](const std::string&) { return true; };
  for (auto _ : state) {
    pos = written = 0;
    qv::StartEntryData(*lzw);
    if (qv::LzwExpand(*lzw) != qv::LzwExpandResult::Complete || written != s.data.size())
      state.SkipWithError("expansion failed");
  }
  if (out != s.data) state.SkipWithError("expanded bytes differ");
  state.SetLabel(s.name);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.data.size()));
}

// Runs command on the sample's file under bash's time and takes the child's
// user + system time as the iteration's time.
void RunCommand(benchmark::State& state, const std::string& command, const std::string& suffix) {
  Corpus& c = TheCorpus();
  Sample& s = c.samples[state.range(0)];
  const std::string timing = (c.dir / "timing").string();
  const std::string cmd =
      "bash -c 'TIMEFORMAT=\"%3U %3S\"; time (" + command + " " + s.path + suffix + " > /dev/null)' 2> " + timing;
  for (auto _ : state) {
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("command failed");
      break;
    }
    double user = 0, sys = 0;
    std::ifstream(timing) >> user >> sys;
    state.SetIterationTime(user + sys);
  }
  state.SetLabel(s.name);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.data.size()));
}

void BM_UnixCompress(benchmark::State& state) {
  RunCommand(state, std::string("compress -c -b").append(std::to_string(state.range(1))), "");
}

void BM_UnixUncompress(benchmark::State& state) {
  RunCommand(state, "compress -d -c", std::string(".b").append(std::to_string(state.range(1))) + ".Z");
}

// The machine is shared: processor time, not wall time, is compared (ours:
// the CPU column; compress: its user + system time as manual time).
// compress on both inputs at 12 and 16 bits.
void BothInputsAndWidths(benchmark::internal::Benchmark* b) {
  b->Args({0, 12})->Args({0, 16})->Args({1, 12})->Args({1, 16})->UseManualTime();
}
BENCHMARK(BM_LzwCompress)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_UnixCompress)->Apply(BothInputsAndWidths)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_LzwExpand)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_UnixUncompress)->Apply(BothInputsAndWidths)->Unit(benchmark::kMillisecond)->MinTime(2);

// Keeps each run's real time per iteration to print the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> seconds;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (!r.error_occurred)
        seconds[r.benchmark_name()] = r.benchmark_name().find("manual_time") != std::string::npos
                                          ? r.GetAdjustedRealTime()
                                          : r.GetAdjustedCPUTime();
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const char* names[] = {"text", "random"};
  std::printf("\nspeed ratio ours / compress (above 1: ours faster)\n");
  for (int i = 0; i < 2; ++i) {
    for (int bits : {12, 16}) {
      const std::string ours = std::string("/").append(std::to_string(i)) + "/min_time:2.000";
      const std::string theirs =
          std::string("/").append(std::to_string(i)) + "/" + std::to_string(bits) + "/min_time:2.000/manual_time";
      auto ratio = [&](const std::string& a, const std::string& b) {
        auto x = reporter.seconds.find(a), y = reporter.seconds.find(b);
        return x == reporter.seconds.end() || y == reporter.seconds.end() ? 0.0 : y->second / x->second;
      };
      std::printf("%-6s vs -b%d: compress %.2f  expand %.2f\n", names[i], bits,
                  ratio("BM_LzwCompress" + ours, "BM_UnixCompress" + theirs),
                  ratio("BM_LzwExpand" + ours, "BM_UnixUncompress" + theirs));
    }
  }
  benchmark::Shutdown();
  return 0;
}
