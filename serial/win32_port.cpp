// Serial port on the Win32 communications API.
#include <windows.h>

#include <string>

#include "serial/platform_port.h"

namespace qm {

namespace {

// A failure of a read, a write or a line setting on an open port: these codes are how Windows
// tells that the device vanished (a pulled USB adapter).
PortError IoError(DWORD code) {
  const bool gone = code == ERROR_BAD_UNIT || code == ERROR_DEVICE_REMOVED ||
                    code == ERROR_OPERATION_ABORTED || code == ERROR_DEVICE_NOT_CONNECTED ||
                    code == ERROR_GEN_FAILURE || code == ERROR_ACCESS_DENIED ||
                    code == ERROR_INVALID_HANDLE || code == ERROR_BAD_COMMAND;
  return {gone ? PortErrorKind::Gone : PortErrorKind::Other, static_cast<int>(code)};
}

// A failure to open: the kind its code names. Windows reports a COM port that another program
// holds as access denied.
PortError OpenError(DWORD code) {
  const int c = static_cast<int>(code);
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_UNIT:
    case ERROR_DEVICE_NOT_CONNECTED:
      return {PortErrorKind::NotFound, c};
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
      return {PortErrorKind::Busy, c};
    default:
      return {PortErrorKind::Other, c};
  }
}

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
    if (!GetCommState(handle_, &dcb)) Fail(GetLastError());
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
    // The DCB takes any rate as it is; a driver that cannot make it refuses it or sets
    // another, which the state read back shows.
    rate_failure_ = {};
    if (!SetCommState(handle_, &dcb)) {
      const DWORD code = GetLastError();
      if (code != ERROR_INVALID_PARAMETER)
        Fail(code);
      else
        RefuseRate(bit_rate, static_cast<int>(code), 0);
    } else {
      DCB read{};
      read.DCBlength = sizeof read;
      if (GetCommState(handle_, &read) && read.BaudRate != static_cast<DWORD>(bit_rate))
        RefuseRate(bit_rate, 0, static_cast<int>(read.BaudRate));
    }
    COMMTIMEOUTS t{};
    // Whole milliseconds, rounded up (0 would turn the interval off).
    t.ReadIntervalTimeout =
        static_cast<DWORD>(std::chrono::ceil<std::chrono::milliseconds>(timeouts.interval).count());
    t.ReadTotalTimeoutMultiplier = static_cast<DWORD>(timeouts.multiplier.count());
    t.ReadTotalTimeoutConstant = static_cast<DWORD>(timeouts.constant.count());
    t.WriteTotalTimeoutConstant = 0;
    if (!SetCommTimeouts(handle_, &t)) Fail(GetLastError());
  }

  std::size_t Read(std::span<std::uint8_t> buffer) override {
    if (handle_ == INVALID_HANDLE_VALUE || buffer.empty() || IsGone(*this)) return 0;
    DWORD got = 0;
    if (!ReadFile(handle_, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      Fail(GetLastError());
      return 0;
    }
    return got;
  }

  void Write(std::span<const std::uint8_t> bytes) override {
    std::size_t sent = 0;
    while (handle_ != INVALID_HANDLE_VALUE && sent < bytes.size() && !IsGone(*this)) {
      DWORD written = 0;
      if (!WriteFile(handle_, bytes.data() + sent, static_cast<DWORD>(bytes.size() - sent),
                     &written, nullptr))
        return Fail(GetLastError());
      if (written == 0) return;
      sent += written;
    }
  }

  PortError Failure() const override { return failure_; }
  PortError RateFailure() const override { return rate_failure_; }

  void Close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    DCB original = original_;
    (void)SetCommState(handle_, &original);  // the line settings as we found them
    CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

  bool IsOpen() const override { return handle_ != INVALID_HANDLE_VALUE; }

 private:
  // Keeps the first failure.
  void Fail(DWORD code) {
    if (!failure_) failure_ = IoError(code);
  }

  void RefuseRate(int asked, int code, int read) {
    rate_failure_ = {PortErrorKind::RateRefused, code};
    rate_failure_.asked_rate = asked;
    rate_failure_.read_rate = read;
  }

  HANDLE handle_;
  const DCB original_;
  PortError failure_;
  PortError rate_failure_;  // the last Configure's rate, when the port did not take it
};

}  // namespace

OpenedPort OpenPlatformPort(const std::string& name) {
  if (name.empty()) return PortError{PortErrorKind::NotFound, ERROR_FILE_NOT_FOUND};
  // The device namespace prefix makes COM10 and above work; names that have it keep it.
  const std::string path = name.rfind("\\\\.\\", 0) == 0 ? name : "\\\\.\\" + name;
  HANDLE h = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  if (h == INVALID_HANDLE_VALUE) return OpenError(GetLastError());
  // Only a communications device is a port: a file or another device is closed untouched.
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (GetFileType(h) != FILE_TYPE_CHAR || !GetCommState(h, &dcb)) {
    CloseHandle(h);
    return PortError{PortErrorKind::NotATerminal, ERROR_INVALID_HANDLE};
  }
  return OpenedPort(std::make_unique<Win32Port>(h, dcb));
}

}  // namespace qm
