// Measures the read completion rule on a serial port. Before each read it sends one byte
// naming the case, so that a peer on the other end can act:
//   'S' silent 32-byte read, 'O' silent 1-byte read, 'P' 7 bytes 200 ms later on a 32-byte
//   read, 'F' 32 bytes at once.
// Prints "<case> <bytes> <ms>" per case. Usage: read_timing PORT
#include <array>
#include <chrono>
#include <cstdio>

#include "serial/platform_port.h"
#include "serial/port_setup.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: read_timing PORT\n");
    return 2;
  }
  qm::PortPtr port = qm::OpenComPort(argv[1], qm::OpenPlatformPort).port;
  if (!port) {
    std::fprintf(stderr, "cannot open %s\n", argv[1]);
    return 1;
  }
  qm::InitComPort(*port, 9600, 1000);
  struct Case {
    char name;
    std::size_t n;
  } cases[] = {{'S', 32}, {'O', 1}, {'P', 32}, {'F', 32}};
  for (const Case& c : cases) {
    const std::uint8_t tell[] = {static_cast<std::uint8_t>(c.name)};
    port->Write(tell);
    std::array<std::uint8_t, 32> buffer{};
    auto t0 = std::chrono::steady_clock::now();
    std::size_t got = port->Read(std::span(buffer).first(c.n));
    double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("%c %zu %.1f\n", c.name, got, ms);
    std::fflush(stdout);
  }
  return 0;
}
