/*
 * Turns a session's byte counts and the device's timing into seconds and prints them as text. Line
 * time is summed rate by rate in both directions, device time from replies, erase and records. The
 * writer prints the counts first, then both times and their sum.
 */
#include "sim/wire_report.h"

#include <cstdio>

namespace qm::sim {

namespace {

double Milliseconds(Time t) {
  return std::chrono::duration<double, std::milli>(t).count();
}

double ByteSeconds(const std::map<int, std::uint64_t>& by_rate) {
  double s = 0;
  // Ten bits a byte: 960 bytes at 9600 bit/s add 1.0 s. A rate of zero or less adds nothing, which
  // avoids dividing by zero.
  for (const auto& [rate, bytes] : by_rate)
    if (rate > 0) s += static_cast<double>(bytes) * 10.0 / rate;
  return s;
}

}  // namespace

double WireSeconds(const WireCounts& counts) {
  return ByteSeconds(counts.received) + ByteSeconds(counts.sent);
}

double DeviceSeconds(const WireCounts& counts, const DeviceTiming& timing) {
  // The erase is already a total, the other two are per item: 100 replies of 2 ms, no erase and 50
  // records of 10 ms give 700 ms, so 0.7 s.
  const double ms = static_cast<double>(counts.replies) * Milliseconds(timing.reply_delay) +
                    Milliseconds(counts.erase) +
                    static_cast<double>(counts.records) * Milliseconds(timing.program_time);
  return ms / 1000.0;
}

void WriteWireReport(std::ostream& out, const WireCounts& counts, const DeviceTiming& timing) {
  char line[96];
  // The argument is evaluated before the body runs, so snprintf has filled the line by the time it
  // is written out.
  auto put = [&](int) { out << line; };  // every line is far shorter than the buffer
  for (const auto& [rate, bytes] : counts.received)
    put(std::snprintf(line, sizeof line, "rx %d %llu\n", rate,
                      static_cast<unsigned long long>(bytes)));
  for (const auto& [rate, bytes] : counts.sent)
    put(std::snprintf(line, sizeof line, "tx %d %llu\n", rate,
                      static_cast<unsigned long long>(bytes)));
  put(std::snprintf(line, sizeof line, "replies %llu %.3f\n",
                    static_cast<unsigned long long>(counts.replies),
                    Milliseconds(timing.reply_delay)));
  put(std::snprintf(line, sizeof line, "erase %.3f\n", Milliseconds(counts.erase)));
  put(std::snprintf(line, sizeof line, "records %llu %.3f\n",
                    static_cast<unsigned long long>(counts.records),
                    Milliseconds(timing.program_time)));
  const double wire = WireSeconds(counts);
  const double device = DeviceSeconds(counts, timing);
  put(std::snprintf(line, sizeof line, "wire_s %.6f\n", wire));
  put(std::snprintf(line, sizeof line, "device_s %.6f\n", device));
  // Added before rounding, so the last digit can differ from the sum of the two printed lines.
  put(std::snprintf(line, sizeof line, "bound_s %.6f\n", wire + device));
}

}  // namespace qm::sim
