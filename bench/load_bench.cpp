// Load time of a full 512 KiB image as S3 and S2 S-records and as a binary file, in process.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "image/binary_reader.h"
#include "image/program_image.h"
#include "image/srecord_reader.h"

namespace {

// Writes a full image as S-records with n address bytes (S2: 3, S3: 4), 32 data bytes a line.
std::string WriteSRecordFile(int n) {
  // The fixed seed gives both address widths the same data bytes in each run, so their times
  // compare.
  std::mt19937 rng(7);
  auto path = std::filesystem::temp_directory_path() / ("qm-bench-s" + std::to_string(n) + ".mot");
  std::ofstream out(path, std::ios::binary);
  char line[128];
  for (int address = 0; address < qm::kImageSize; address += 32) {
    // The count byte covers address, data and checksum: for S3, 4 + 32 + 1 = 37, written as 25.
    int count = n + 32 + 1;
    // The address is padded to two digits a byte: address 32 with n = 3 starts the line
    // S224000020.
    int len = std::snprintf(line, sizeof line, "S%d%02X%0*X", n - 1, count, 2 * n, address);
    unsigned sum = static_cast<unsigned>(count);
    for (int k = 0; k < n; ++k) sum += (address >> (8 * k)) & 0xFF;
    for (int i = 0; i < 32; ++i) {
      unsigned b = rng() & 0xFF;
      sum += b;
      len += std::snprintf(line + len, sizeof line - static_cast<std::size_t>(len), "%02X", b);
    }
    // The checksum is the low byte of the sum's ones' complement, so a sum of 0x125 gives DA.
    std::snprintf(line + len, sizeof line - static_cast<std::size_t>(len), "%02X\n", ~sum & 0xFF);
    out << line;
  }
  out << "S9030000FC\n";
  return path.string();
}

std::string WriteBinaryFile() {
  auto path = std::filesystem::temp_directory_path() / "qm-bench.bin";
  std::ofstream out(path, std::ios::binary);
  std::string bytes(qm::kImageSize, '\x5A');
  out << bytes;
  return path.string();
}

void BM_LoadSRecord(benchmark::State& state) {
  // The file is written before the timed loop, so only loading is measured.
  std::string path = WriteSRecordFile(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto image = qm::LoadSRecordFile(path).image;
    // A failed or short load is reported as an error instead of passing for a fast one.
    if (!image || image->size() != qm::kImageSize) state.SkipWithError("wrong length");
    benchmark::DoNotOptimize(image);
  }
  // Counts image bytes, not the longer S-record text, so the rate compares with the binary file's.
  state.SetBytesProcessed(state.iterations() * qm::kImageSize);
  std::filesystem::remove(path);
}
BENCHMARK(BM_LoadSRecord)->Arg(3)->Arg(4)->ArgName("address_bytes")->Unit(benchmark::kMillisecond);

void BM_LoadBinary(benchmark::State& state) {
  std::string path = WriteBinaryFile();
  for (auto _ : state) {
    auto image = qm::LoadBinaryFile(path).image;
    if (!image || image->size() != qm::kImageSize) state.SkipWithError("wrong length");
    benchmark::DoNotOptimize(image);
  }
  state.SetBytesProcessed(state.iterations() * qm::kImageSize);
  std::filesystem::remove(path);
}
BENCHMARK(BM_LoadBinary)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
