// What `ports --long` says about a port, and how long its hardware holds bytes: a fake sysfs
// and /dev tree for USB and on-board adapters, the virtual device for the rest.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/sysmacros.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "serial/hold_time.h"
#include "serial/port.h"
#include "serial/port_description.h"
#include "tests/sim_process.h"
#include "tests/test_util.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// A machine with an FTDI adapter that names itself, an adapter without name strings, and an
// on-board line; udev's by-id links for the two USB ones (relative, as udev makes them).
struct FakeMachine {
  test::TempDir dir;
  SystemRoots roots;
  FakeMachine() {
    roots.sys = (dir.path() / "sys").string();
    roots.dev = (dir.path() / "dev").string();
    const fs::path sys = roots.sys, dev = roots.dev;
    const fs::path usb = sys / "devices/pci0000:00/0000:00:14.0/usb1";
    const fs::path ftdi = usb / "1-2";
    test::WriteLine(ftdi / "idVendor", "0403");
    test::WriteLine(ftdi / "idProduct", "6001");
    test::WriteLine(ftdi / "manufacturer", "FTDI");
    test::WriteLine(ftdi / "product", "FT232R USB UART");
    test::WriteLine(ftdi / "serial", "A10K3XYZ");
    fs::create_directories(ftdi / "1-2:1.0/ttyUSB0/tty/ttyUSB0");
    test::MakeLink(sys / "bus/usb-serial/drivers/ftdi_sio", ftdi / "1-2:1.0/ttyUSB0/driver");
    test::MakeLink(ftdi / "1-2:1.0/ttyUSB0", sys / "class/tty/ttyUSB0/device");

    const fs::path plain = usb / "1-3";
    test::WriteLine(plain / "idVendor", "1a86");
    test::WriteLine(plain / "idProduct", "ffe0");
    fs::create_directories(plain / "1-3:1.0/tty/ttyACM0");
    test::MakeLink(sys / "bus/usb/drivers/cdc_acm", plain / "1-3:1.0/driver");
    test::MakeLink(plain / "1-3:1.0", sys / "class/tty/ttyACM0/device");

    const fs::path board = sys / "devices/platform/serial8250/serial8250:0/serial8250:0.0";
    fs::create_directories(board);
    test::MakeLink(sys / "bus/serial-base/drivers/port", board / "driver");
    test::MakeLink(board, sys / "class/tty/ttyS0/device");

    // The device numbers' entries, as the kernel links them to each terminal's own folder.
    test::WriteLine(ftdi / "1-2:1.0/ttyUSB0/latency_timer", "1");
    test::MakeLink(ftdi / "1-2:1.0/ttyUSB0/tty/ttyUSB0", sys / "dev/char/188:0");
    test::MakeLink(ftdi / "1-2:1.0/ttyUSB0", ftdi / "1-2:1.0/ttyUSB0/tty/ttyUSB0/device");
    test::MakeLink(plain / "1-3:1.0/tty/ttyACM0", sys / "dev/char/166:0");
    test::MakeLink(plain / "1-3:1.0", plain / "1-3:1.0/tty/ttyACM0/device");
    fs::create_directories(board / "tty/ttyS0");
    test::MakeLink(board / "tty/ttyS0", sys / "dev/char/4:64");
    test::MakeLink(board, board / "tty/ttyS0/device");

    for (const char* node : {"ttyUSB0", "ttyACM0", "ttyS0"}) test::WriteLine(dev / node, "");
    test::MakeLink("../../ttyUSB0",
                   dev / "serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3XYZ-if00-port0");
    test::MakeLink("../../ttyACM0", dev / "serial/by-id/usb-1a86_ffe0-if00");
  }
  std::string Dev(const std::string& name) const { return (fs::path(roots.dev) / name).string(); }
};

TEST(DescribePort, ReadsTheAdapterFromSysfsAndItsStableName) {
  FakeMachine machine;
  const std::string ftdi_id =
      machine.Dev("serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3XYZ-if00-port0");
  // The by-id path is also given as input: it must yield the same text as ttyUSB0 and itself as
  // the stable name. ttyNOPE exists in neither tree and gives empty strings instead of a failure.
  struct Case {
    std::string name;
    std::string text;
    std::string stable_name;
  } cases[] = {
      {machine.Dev("ttyUSB0"), "FTDI FT232R USB UART [0403:6001] serial A10K3XYZ, driver ftdi_sio",
       ftdi_id},
      {ftdi_id, "FTDI FT232R USB UART [0403:6001] serial A10K3XYZ, driver ftdi_sio", ftdi_id},
      {machine.Dev("ttyACM0"), "[1a86:ffe0], driver cdc_acm",
       machine.Dev("serial/by-id/usb-1a86_ffe0-if00")},
      {machine.Dev("ttyS0"), "driver port", ""},
      {machine.Dev("ttyNOPE"), "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PortDescription port = DescribePort(c.name, machine.roots);
    // The name stays as the caller wrote it, even when it is a link to another node.
    EXPECT_EQ(port.name, c.name);
    EXPECT_EQ(DescriptionText(port), c.text);
    EXPECT_EQ(port.stable_name, c.stable_name);
    EXPECT_FALSE(port.is_virtual);
  }
}

// How long a line's hardware may hold a received byte, which sets how long a short drain
// listens: the FTDI adapter's own latency timer, the unknown time of a USB adapter without one
// and of a device sysfs does not know, nothing for an on-board line or a pseudo-terminal.
TEST(LineHoldTime, FromTheAdaptersTimerOrItsKind) {
  using std::chrono::milliseconds;
  FakeMachine machine;
  struct Case {
    const char* what;
    dev_t device;
    milliseconds hold;
  } cases[] = {
      {"FTDI adapter, latency timer 1 ms", makedev(188, 0), milliseconds(1)},
      {"USB adapter without a timer", makedev(166, 0), kUnknownHoldTime},
      {"on-board line", makedev(4, 64), milliseconds(0)},
      {"pseudo-terminal", makedev(136, 3), milliseconds(0)},
      {"not in sysfs", makedev(188, 9), kUnknownHoldTime},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(LineHoldTime(c.device, machine.roots.sys), c.hold);
  }
}

TEST(DescribePort, TheVirtualDeviceSaysWhatItIs) {
  test::TempDir runtime;
  // Set before the simulator starts, since a child process takes the environment as it stands at
  // that moment.
  ASSERT_EQ(setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1), 0);
  test::SimProcess sim({"--no-pace"});
  const fs::path link = runtime.path() / "my-device";
  // The link's name says nothing about the simulator, so the device must be recognised through
  // what the link resolves to.
  fs::create_symlink(sim.port(), link);
  EXPECT_EQ(DescriptionText(DescribePort(sim.port())), "qm5786sim (virtual)");
  EXPECT_EQ(DescriptionText(DescribePort(link.string())), "qm5786sim (virtual)");

  // The trailing space separates the assignment from the command that follows it in the shell
  // line.
  const std::string env = "XDG_RUNTIME_DIR=" + runtime.path().string() + " ";
  std::string out;
  ASSERT_EQ(test::RunCommand(env + QM_CLI " ports --long", &out), 0);
  EXPECT_NE(out.find(sim.port() + ": qm5786sim (virtual)\n"), std::string::npos) << out;
  ASSERT_EQ(test::RunCommand(env + QM_CLI " ports --json", &out), 0);
  const nlohmann::json list = nlohmann::json::parse(out);
  // The list may also hold real ports of the machine running the test, so the entry is looked up
  // by name and not by position.
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const nlohmann::json& p) { return p["name"] == sim.port(); });
  // Has to stop the test here, because the lines below dereference the iterator.
  ASSERT_NE(it, list.end()) << out;
  EXPECT_EQ((*it)["virtual"], true);
  EXPECT_EQ((*it)["description"], "qm5786sim (virtual)");
  // The list is const, and reading an absent key from a const JSON object is undefined, so this
  // relies on "vid" being present with a null value.
  EXPECT_TRUE((*it)["vid"].is_null());
  // Later tests in this process must not inherit a path that is deleted when this test ends.
  unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace qm
