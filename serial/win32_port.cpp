// Serial port on the Win32 communications API.
#include <windows.h>

#include <string>

#include "serial/platform_port.h"

namespace qm {

namespace {

class Win32Port : public Port {
 public:
  Win32Port(HANDLE handle, const DCB& original) : handle_(handle), original_(original) {}
  ~Win32Port() override { Close(); }
  Win32Port(const Win32Port&) = delete;
  Win32Port& operator=(const Win32Port&) = delete;

  void SetDtrRts() override {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    (void)EscapeCommFunction(handle_, SETDTR);  // fails without modem lines: ignored
    (void)EscapeCommFunction(handle_, SETRTS);
  }

  void Configure(int bit_rate, const ReadTimeouts& timeouts) override {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    (void)GetCommState(handle_, &dcb);
    dcb.BaudRate = static_cast<DWORD>(bit_rate);
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = FALSE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fAbortOnError = FALSE;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    (void)SetCommState(handle_, &dcb);
    COMMTIMEOUTS t{};
    t.ReadIntervalTimeout = static_cast<DWORD>(timeouts.interval.count());
    t.ReadTotalTimeoutMultiplier = static_cast<DWORD>(timeouts.multiplier.count());
    t.ReadTotalTimeoutConstant = static_cast<DWORD>(timeouts.constant.count());
    t.WriteTotalTimeoutConstant = 0;
    (void)SetCommTimeouts(handle_, &t);
  }

  std::size_t Read(std::span<std::uint8_t> buffer) override {
    if (handle_ == INVALID_HANDLE_VALUE || buffer.empty()) return 0;
    DWORD got = 0;
    if (!ReadFile(handle_, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr))
      return 0;
    return got;
  }

  void Write(std::span<const std::uint8_t> bytes) override {
    std::size_t sent = 0;
    while (handle_ != INVALID_HANDLE_VALUE && sent < bytes.size()) {
      DWORD written = 0;
      if (!WriteFile(handle_, bytes.data() + sent, static_cast<DWORD>(bytes.size() - sent),
                     &written, nullptr) ||
          written == 0)
        return;
      sent += written;
    }
  }

  void Close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    DCB original = original_;
    (void)SetCommState(handle_, &original);  // the line settings as we found them
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

  bool IsOpen() const override { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
  const DCB original_;
};

}  // namespace

PortPtr OpenPlatformPort(const std::string& name) {
  if (name.empty()) return nullptr;
  // The device namespace prefix makes COM10 and above work; names that have it keep it.
  const std::string path = name.rfind("\\\\.\\", 0) == 0 ? name : "\\\\.\\" + name;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  // Only a communications device is a port: a file or another device is closed untouched.
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (GetFileType(h) != FILE_TYPE_CHAR || !GetCommState(h, &dcb)) {
    CloseHandle(h);
    return nullptr;
  }
  return std::make_unique<Win32Port>(h, dcb);
}

}  // namespace qm
