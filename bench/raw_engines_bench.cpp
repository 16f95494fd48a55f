// The deflate libraries alone, without the adapter, on the same bytes: zlib
// level 6, libdeflate at the adapter's level (7) and at 6; inflate by zlib,
// ISA-L and libdeflate. Each file is cut into pieces of at most 8 MiB, the
// adapter's whole-file bound, or of the size given (the adapter's pieces
// beyond the bound are 2 MiB). Processor time, as the machine may be shared.
//
//   raw_engines_bench [--piece MIB] FILE...
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

double Cpu() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Raw deflate streams of the pieces: zlib level 6 (level 0) or libdeflate.
std::vector<Bytes> Deflate(const Bytes& data, size_t piece, int libdeflateLevel, double& seconds) {
  std::vector<Bytes> out;
  libdeflate_compressor* c = libdeflateLevel > 0 ? libdeflate_alloc_compressor(libdeflateLevel) : nullptr;
  const double start = Cpu();
  for (size_t at = 0; at < data.size(); at += piece) {
    const size_t n = std::min(piece, data.size() - at);
    Bytes stream(n + n / 8 + 1024);
    if (c != nullptr) {
      stream.resize(libdeflate_deflate_compress(c, data.data() + at, n, stream.data(), stream.size()));
    } else {
      z_stream z{};
      deflateInit2(&z, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
      z.next_in = const_cast<Bytef*>(data.data() + at);
      z.avail_in = static_cast<uInt>(n);
      z.next_out = stream.data();
      z.avail_out = static_cast<uInt>(stream.size());
      deflate(&z, Z_FINISH);
      stream.resize(z.total_out);
      deflateEnd(&z);
    }
    out.push_back(std::move(stream));
  }
  seconds = Cpu() - start;
  libdeflate_free_compressor(c);
  return out;
}

size_t Total(const std::vector<Bytes>& streams) {
  size_t n = 0;
  for (const Bytes& s : streams) n += s.size();
  return n;
}

// Inflates every piece into one buffer: 0 zlib, 1 ISA-L, 2 libdeflate.
double Inflate(const std::vector<Bytes>& streams, size_t piece, int engine) {
  Bytes out(piece);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  inflate_state isal;
  const double start = Cpu();
  for (const Bytes& s : streams) {
    if (engine == 0) {
      z_stream z{};
      inflateInit2(&z, -MAX_WBITS);
      z.next_in = const_cast<Bytef*>(s.data());
      z.avail_in = static_cast<uInt>(s.size());
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      if (inflate(&z, Z_FINISH) != Z_STREAM_END) std::fprintf(stderr, "zlib failed\n");
      inflateEnd(&z);
    } else if (engine == 1) {
      isal_inflate_init(&isal);
      isal.next_in = const_cast<uint8_t*>(s.data());
      isal.avail_in = static_cast<uint32_t>(s.size());
      isal.next_out = out.data();
      isal.avail_out = static_cast<uint32_t>(out.size());
      if (isal_inflate(&isal) != ISAL_DECOMP_OK || isal.block_state != ISAL_BLOCK_FINISH)
        std::fprintf(stderr, "ISA-L failed\n");
    } else {
      size_t made = 0;
      if (libdeflate_deflate_decompress(d, s.data(), s.size(), out.data(), out.size(), &made) != LIBDEFLATE_SUCCESS)
        std::fprintf(stderr, "libdeflate failed\n");
    }
  }
  const double seconds = Cpu() - start;
  libdeflate_free_decompressor(d);
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  size_t piece = 8 << 20;
  int first = 1;
  if (argc > 2 && std::string(argv[1]) == "--piece") {
    piece = std::stoul(argv[2]) << 20;
    first = 3;
  }
  std::printf("pieces of %zu MiB\n", piece >> 20);
  std::printf("%-28s %9s | %-22s %-22s %-22s | %-9s %-9s %-9s (MB/s of the data)\n", "file", "MB", "zlib -6 MB/s, MB",
              "libdeflate 7 MB/s, MB", "libdeflate 6 MB/s, MB", "zlib-inf", "isal-inf", "ldef-inf");
  for (int i = first; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const double mb = static_cast<double>(data.size()) / (1 << 20);
    double zs = 0, l7s = 0, l6s = 0;
    const auto z = Deflate(data, piece, 0, zs);
    const auto l7 = Deflate(data, piece, 7, l7s);
    const auto l6 = Deflate(data, piece, 6, l6s);
    std::printf("%-28s %9.1f | %7.1f, %12zu  %7.1f, %12zu  %7.1f, %12zu | %9.1f %9.1f %9.1f\n", argv[i], mb, mb / zs,
                Total(z), mb / l7s, Total(l7), mb / l6s, Total(l6), mb / Inflate(z, piece, 0),
                mb / Inflate(z, piece, 1), mb / Inflate(z, piece, 2));
  }
  return 0;
}
