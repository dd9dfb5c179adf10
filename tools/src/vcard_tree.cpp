// SPDX-License-Identifier: MIT
#include "tools/vcard_tree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/sysmacros.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "driver/pci_command.h"
#include "driver/pci_regions.h"
#include "driver/pci_scan.h"
#include "driver/sysfs_file.h"
#include "driver/sysroot.h"
#include "driver/uio_device.h"
#include "mx/posix/text.h"
#include "mx/posix/retry.h"
#include "mx/posix/unique_fd.h"
#include "tree_builder.h"

namespace mx::vcard {
namespace fs = std::filesystem;
namespace {

constexpr std::uint32_t kBarPrefetchable = 0x8;

void Put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
  Put16(bytes, at, value & 0xffffu);
  Put16(bytes, at + 2, value >> 16);
}

}  // namespace

VirtualCard StandardCard(const Chip& chip, unsigned position) {
  VirtualCard card;
  card.name = driver::FormatPciAddress({0, 1, 8 + position, 0});
  card.device = chip.wDeviceId;
  card.regions.push_back({0, false, 0xe0000000u + std::uint64_t{position} * 0x10000u, 0x1000, true});
  card.irq = 16 + position;
  card.uio = position;
  return card;
}

std::vector<std::uint8_t> ConfigSpaceOf(const VirtualCard& card) {
  std::vector<std::uint8_t> config(256, 0);
  Put16(config, 0x00, card.vendor);
  Put16(config, 0x02, card.device);
  // Decoding on for each kind of region the card has, and bus master, as firmware leaves a card
  // it has set up; off, as it may leave an unused card, when the card says so.
  std::uint16_t command = driver::kPciCommandBusMaster;
  for (const VirtualRegion& region : card.regions) {
    if (card.decoding) command |= region.io ? driver::kPciCommandIoSpace : driver::kPciCommandMemorySpace;
  }
  Put16(config, driver::kPciCommandOffset, command);
  Put16(config, 0x06, 0x0280);  // status: fast back-to-back, medium timing
  config[0x08] = 0x11;          // revision
  config[0x0b] = 0x04;          // class: multimedia, subclass 0: video
  Put16(config, 0x2c, card.subsystemVendor);
  Put16(config, 0x2e, card.subsystemDevice);
  for (const VirtualRegion& region : card.regions) {
    if (region.index >= 6) continue;
    std::uint32_t bar = static_cast<std::uint32_t>(region.base);
    bar |= region.io ? 0x1u : (region.prefetchable ? kBarPrefetchable : 0u);
    Put32(config, 0x10 + 4 * std::size_t{region.index}, bar);
  }
  config[0x3c] = static_cast<std::uint8_t>(card.irq);
  config[0x3d] = card.irq != 0 ? 1 : 0;  // INTA#
  return config;
}

std::string ResourceFileOf(const VirtualCard& card) {
  std::string text;
  for (unsigned index = 0; index < 7; ++index) {
    std::uint64_t start = 0, end = 0, flags = 0;
    for (const VirtualRegion& region : card.regions) {
      if (region.index != index || region.size == 0) continue;
      start = region.base;
      end = region.base + region.size - 1;
      flags = region.io ? driver::kResourceIo
                        : (driver::kResourceMemory | driver::kResourceSizeAlign |
                           (region.prefetchable ? driver::kResourcePrefetch | kBarPrefetchable : 0));
    }
    char line[80];
    std::snprintf(line, sizeof line, "0x%016llx 0x%016llx 0x%016llx\n", static_cast<unsigned long long>(start),
                  static_cast<unsigned long long>(end), static_cast<unsigned long long>(flags));
    text += line;
  }
  return text;
}

std::string DeviceDir(const std::string& root, const std::string& deviceName) {
  return driver::Sysroot(root).DeviceDir(deviceName);
}

bool IsVirtualTree(const std::string& root) {
  struct stat info {};
  return ::lstat((root + "/" + kTreeMarker).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

namespace {

// The card as bttv holds it: the driver link, which resolves inside the tree as sysfs's does,
// the video4linux entry and its node.
bool AddV4l2Node(const TreeBuilder& tree, const std::string& dir, const VirtualCard::V4l2Node& v4l2, std::string& why) {
  const std::string name = "video" + std::to_string(v4l2.number);
  return tree.MakeDirectories("sys/bus/pci/drivers/bttv", why) &&
         tree.WriteText(dir + "/video4linux/" + name + "/name", "BT878 video (virtual card)\n", why) &&
         tree.WriteText(dir + "/video4linux/" + name + "/dev",
                        std::to_string(v4l2.major) + ":" + std::to_string(v4l2.minor) + "\n", why) &&
         tree.MakeLink(dir + "/driver", "../../drivers/bttv", why) &&
         // Read and write for its group, as udev gives a video node.
         tree.MakeCharacterDevice(std::string(driver::kDevPath) + "/" + name, v4l2.major, v4l2.minor, 0660, why);
}

// The card's directory and files, relative to the tree's root.
bool AddCardIn(const TreeBuilder& tree, const VirtualCard& card, std::string& why) {
  const std::string dir = std::string(driver::kPciDevicesPath) + "/" + card.name;
  if (!tree.MakeDirectories(dir, why)) return false;
  const std::vector<std::uint8_t> config = ConfigSpaceOf(card);
  if (!tree.WriteText(dir + "/vendor", posix::FormatHex(card.vendor, 4) + "\n", why) ||
      !tree.WriteText(dir + "/device", posix::FormatHex(card.device, 4) + "\n", why) ||
      !tree.WriteText(dir + "/class", "0x040000\n", why) ||
      !tree.WriteText(dir + "/subsystem_vendor", posix::FormatHex(card.subsystemVendor, 4) + "\n", why) ||
      !tree.WriteText(dir + "/subsystem_device", posix::FormatHex(card.subsystemDevice, 4) + "\n", why) ||
      !tree.WriteFile(dir + "/config", config.data(), config.size(), why) ||
      !tree.WriteText(dir + "/resource", ResourceFileOf(card), why) ||
      !tree.WriteText(dir + "/irq", std::to_string(card.irq) + "\n", why)) {
    return false;
  }
  if (card.uio && !card.v4l2) {
    const std::string uio = "uio" + std::to_string(*card.uio);
    if (!tree.WriteText(dir + "/uio/" + uio + "/event", "0\n", why) ||
        !tree.WriteText(dir + "/uio/" + uio + "/name", "uio_pci_generic\n", why) ||
        !tree.MakeFifo(std::string(driver::kDevPath) + "/" + uio, 0600, why)) {
      return false;
    }
  }
  if (card.v4l2 && !AddV4l2Node(tree, dir, *card.v4l2, why)) return false;
  for (const VirtualRegion& region : card.regions) {
    // The registers of the region are the bytes of its file, zero at power-on.
    if (!tree.MakeSizedFile(dir + "/resource" + std::to_string(region.index), static_cast<off_t>(region.size), why)) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool AddCard(const std::string& root, const VirtualCard& card, std::string& why) {
  const std::optional<TreeBuilder> tree = TreeBuilder::Open(root, why);
  return tree && AddCardIn(*tree, card, why);
}

namespace {

// ROOT without the slashes at its end, so that a symbolic link is looked at as the link
// itself: "link/" would name the directory it points to.
std::string WithoutTrailingSlashes(const std::string& root) {
  std::string path = root;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Whether ROOT may be made a tree: it is missing, an empty directory, or (with REPLACE) a
// virtual card tree. A symbolic link is never followed: the link may point at anything.
bool CheckTarget(const std::string& root, bool replace, bool& exists, bool& isTree, std::string& why) {
  struct stat info {};
  exists = ::lstat(root.c_str(), &info) == 0;
  isTree = false;
  if (!exists) {
    if (errno == ENOENT) return true;
    why = "Cannot look at " + root + ": " + driver::SystemReason();
    return false;
  }
  if (S_ISLNK(info.st_mode)) {
    why = root + " is a symbolic link; refusing to replace what it points to (give the directory itself)";
    return false;
  }
  if (!S_ISDIR(info.st_mode)) {
    why = root + " exists and is not a directory; refusing to replace it";
    return false;
  }
  if (root == "/") {
    why = "refusing to make / a virtual card tree";
    return false;
  }
  isTree = IsVirtualTree(root);
  if (isTree && !replace) {
    why = root + " already holds a virtual card tree; give --force to replace it";
    return false;
  }
  std::error_code error;
  if (!isTree && !fs::is_empty(root, error)) {
    why = root + " exists and is not a virtual card tree (it has no " + kTreeMarker +
          "); refusing to touch it, also with --force";
    return false;
  }
  return true;
}

}  // namespace

namespace {

// The tree's directories and files in ROOT, which exists or is made here.
bool BuildTree(const std::string& root, const std::vector<VirtualCard>& cards, std::string& why) {
  std::error_code error;
  fs::create_directories(root, error);
  if (error) {
    why = "Cannot create " + root + ": " + error.message();
    return false;
  }
  const std::optional<TreeBuilder> tree = TreeBuilder::Open(root, why);
  if (!tree || !tree->WriteText(kTreeMarker, "muxaphon virtual card tree\n", why) ||
      !tree->MakeDirectories(driver::kPciDevicesPath, why) || !tree->MakeDirectories(driver::kDevPath, why)) {
    return false;
  }
  for (const VirtualCard& card : cards) {
    if (!AddCardIn(*tree, card, why)) return false;
  }
  return true;
}

// Everything in DIR, DIR itself too unless KEEPDIR; remove_all takes links away as links.
void RemoveMade(const std::string& dir, bool keepDir) {
  std::error_code error;
  if (!keepDir) {
    fs::remove_all(dir, error);
    return;
  }
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) fs::remove_all(entry.path(), error);
}

}  // namespace

bool CreateTree(const std::string& given, const std::vector<VirtualCard>& cards, bool replace, std::string& why) {
  if (given.empty()) {
    why = "no directory given";
    return false;
  }
  const std::string root = WithoutTrailingSlashes(given);
  bool exists = false, isTree = false;
  if (!CheckTarget(root, replace, exists, isTree, why)) return false;
  // The first directory this call makes, should ROOT's parents be missing too.
  std::string firstMade = root;
  for (fs::path up = fs::path(root).parent_path(); !up.empty() && !fs::exists(fs::symlink_status(up));
       up = up.parent_path()) {
    firstMade = up.string();
  }
  // All or nothing: a tree to be replaced is moved aside (beside it, in the directory it would
  // be removed from anyway) and comes back if the new one cannot be made whole.
  std::string aside;
  if (isTree) {
    aside = root + ".replaced-" + std::to_string(::getpid());
    if (::rename(root.c_str(), aside.c_str()) != 0) {
      why = "Cannot move " + root + " aside to replace it: " + driver::SystemReason();
      return false;
    }
  }
  if (BuildTree(root, cards, why)) {
    if (!aside.empty()) RemoveMade(aside, false);
    return true;
  }
  // An empty directory given stays, empty; anything this call made goes.
  RemoveMade(exists ? root : firstMade, exists && !isTree);
  if (!aside.empty() && ::rename(aside.c_str(), root.c_str()) != 0) {
    why += "; the tree it was to replace is left in " + aside;
  }
  return false;
}

namespace {

using Clock = std::chrono::steady_clock;

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

std::string Seconds(std::chrono::milliseconds patience) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(patience.count()) / 1000.0);
  return text;
}

// Takes the raisers' lock on the directory that holds the event file (the file itself is
// replaced at each interrupt), waiting until DEADLINE at most.
bool LockRaisers(int uioDir, const std::string& path, Clock::time_point deadline, const std::string& patience,
                 std::string& why) {
  for (;;) {
    if (posix::RetryOnInterrupt([&] { return ::flock(uioDir, LOCK_EX | LOCK_NB); }) == 0) return true;
    if (errno != EWOULDBLOCK) {
      why = "Cannot lock " + path + ": " + driver::SystemReason();
      return false;
    }
    if (Clock::now() >= deadline) {
      why = "another muxaphon-vcard irq is still raising interrupts on this card (it holds " + path +
            "); gave up after " + patience;
      return false;
    }
    ::usleep(10000);
  }
}

// The count in the event file.
std::optional<std::uint32_t> ReadCount(int event, const std::string& path, std::string& why) {
  char text[32];
  const ssize_t got = posix::RetryOnInterrupt([&] { return ::pread(event, text, sizeof text, 0); });
  if (got < 0) {
    why = "Cannot read " + path + ": " + driver::SystemReason();
    return std::nullopt;
  }
  std::optional<std::uint64_t> count;
  if (got > 0 && static_cast<std::size_t>(got) < sizeof text) {
    count = driver::ParseDecimal(posix::WithoutLineEnd(std::string_view(text, static_cast<std::size_t>(got))));
  }
  if (!count) {
    why = path + ": not a decimal number";
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(*count);  // the kernel's counter is 32 bits and wraps
}

// The signals that end a raiser from its terminal or its service manager. Held back while the
// count is replaced, so that the raiser ends with the new file in place and no temporary beside it.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    sigemptyset(&m_signals);
    for (int signal : {SIGHUP, SIGINT, SIGTERM}) sigaddset(&m_signals, signal);
    pthread_sigmask(SIG_BLOCK, &m_signals, &m_previous);
  }
  ~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &m_previous, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t m_signals{};
  sigset_t m_previous{};
};

constexpr const char* kEventName = "event";
constexpr const char* kNewEventName = ".event.new";  // the raisers' lock keeps it to one writer

// Puts COUNT into the event file of UIODIR whole: a new file beside it, renamed over it, so that
// a reader finds the old number or the new one, never an empty or half-written file.
bool ReplaceCount(int uioDir, const std::string& path, std::uint32_t count, mode_t mode, std::string& why) {
  const std::string text = std::to_string(count) + "\n";
  const EndingSignalsHeld held;
  posix::UniqueFd next(posix::RetryOnInterrupt(
      [&] { return ::openat(uioDir, kNewEventName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode); }));
  const bool written = next.valid() && posix::RetryOnInterrupt([&] {
                                         return ::write(next.get(), text.data(), text.size());
                                       }) == static_cast<ssize_t>(text.size());
  if (!written || !next.Close() || ::renameat(uioDir, kNewEventName, uioDir, kEventName) != 0) {
    why = "Cannot write " + path + ": " + driver::SystemReason();
    ::unlinkat(uioDir, kNewEventName, 0);
    return false;
  }
  return true;
}

enum class Signalled { Yes, ReaderGone, Full };

// Writes one count to the FIFO. When the FIFO is full a count that is not the last is left out
// (the next one covers it); the last one waits for room until DEADLINE.
Signalled SignalCount(int fifo, std::uint32_t count, bool last, Clock::time_point deadline) {
  // SIGPIPE, should the driver close its end meanwhile, stays pending in this thread and is
  // taken back, so that raising never kills the process.
  sigset_t pipe, old;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, &old);
  Signalled result = Signalled::Yes;
  for (;;) {
    ssize_t put = posix::RetryOnInterrupt([&] { return ::write(fifo, &count, sizeof count); });
    if (put == sizeof count) break;
    if (put < 0 && errno == EAGAIN) {
      if (!last) break;
      pollfd wait{fifo, POLLOUT, 0};
      const int ready = posix::RetryOnInterrupt([&] { return ::poll(&wait, 1, MillisecondsUntil(deadline)); });
      if (ready == 0) {
        result = Signalled::Full;
        break;
      }
      if ((wait.revents & POLLERR) != 0) {
        result = Signalled::ReaderGone;
        break;
      }
      continue;
    }
    result = Signalled::ReaderGone;  // EPIPE
    const timespec now{0, 0};
    sigtimedwait(&pipe, nullptr, &now);
    break;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return result;
}

}  // namespace

bool RaiseInterrupts(const std::string& root, const std::string& deviceName, std::uint32_t count,
                     RaisedInterrupts& raised, std::string& why, std::chrono::milliseconds patience) {
  const Clock::time_point deadline = Clock::now() + patience;
  const std::string dir = DeviceDir(root, deviceName);
  const driver::Sysroot sysroot(root);
  driver::Refusal refused;
  std::optional<std::string> uio = driver::FindUioName(sysroot, dir, refused);
  const std::string eventPath = uio ? driver::UioEventPath(dir, *uio) : std::string();
  const std::string uioPath = eventPath.substr(0, eventPath.rfind('/'));
  posix::UniqueFd uioDir;
  if (uio)
    uioDir = driver::OpenTreeFile(sysroot, uioPath, driver::TreeAccess::Read, driver::TreeFileKind::Directory, refused);
  if (!uioDir.valid()) {
    why = refused.Text();
    return false;
  }
  // One raiser at a time, so that counts reach the FIFO in order.
  if (!LockRaisers(uioDir.get(), uioPath, deadline, Seconds(patience), why)) return false;
  posix::UniqueFd event =
      driver::OpenTreeFile(sysroot, eventPath, driver::TreeAccess::Read, driver::TreeFileKind::Attribute, refused);
  struct stat eventInfo {};
  if (!event.valid() || ::fstat(event.get(), &eventInfo) != 0) {
    why = event.valid() ? "Cannot look at " + eventPath + ": " + driver::SystemReason() : refused.Text();
    return false;
  }
  std::optional<std::uint32_t> total = ReadCount(event.get(), eventPath, why);
  if (!total) return false;
  event.Reset();

  // Through the tree's confined reader, as the driver service opens it: a link out of the tree
  // is refused, and a FIFO is opened without blocking.
  const std::string node = sysroot.DevNode(*uio);
  driver::TreeFileInfo info;
  driver::Refusal nodeWhy;
  if (!driver::OpenTreeFile(sysroot, node, driver::TreeAccess::Look, driver::TreeFileKind::InterruptDevice, nodeWhy,
                            &info)
           .valid() ||
      info.characterDevice) {
    why = node + " is not a virtual card's interrupt FIFO" + (nodeWhy.refused() ? " (" + nodeWhy.Text() + ")" : "");
    return false;
  }
  // No reader means no driver has the interrupt enabled: the open fails with ENXIO.
  posix::UniqueFd fifo =
      driver::OpenTreeFile(sysroot, node, driver::TreeAccess::Write, driver::TreeFileKind::InterruptDevice, nodeWhy);
  raised.delivered = fifo.valid();

  for (std::uint32_t done = 0; done < count;) {
    // Interrupts nobody hears are only counted: the rest of them in one step.
    const std::uint32_t step = fifo.valid() ? 1 : count - done;
    *total += step;  // the kernel's counter is 32 bits and wraps
    done += step;
    // The count is in the event file before the FIFO says so: a driver that reads the file when
    // it enables never takes a count it has already seen as new.
    if (!ReplaceCount(uioDir.get(), eventPath, *total, eventInfo.st_mode & 07777, why)) return false;
    if (!fifo.valid()) continue;
    const Signalled signalled = SignalCount(fifo.get(), *total, done == count, deadline);
    if (signalled == Signalled::ReaderGone) fifo.Reset();
    if (signalled == Signalled::Full) {
      raised.total = *total;
      why = node + " stayed full for " + Seconds(patience) +
            ": a program holds it open without reading its interrupts; the count is " + std::to_string(*total) +
            " in " + eventPath + ", but the last one was not delivered";
      return false;
    }
  }
  raised.total = *total;
  return true;
}

}  // namespace mx::vcard
