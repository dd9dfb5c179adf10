// SPDX-License-Identifier: MIT
// Trees a hostile user builds, met through the card access layer over the real driver service:
// a FIFO in place of a file blocks nothing, a link never leads out of the tree, a region file
// that shrinks while mapped kills nothing, and a tiny region is never read or written past.
#include <btdrv/btdrv.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <functional>

#include "driver_fixture.h"

namespace mx::testing {
namespace {

namespace fs = std::filesystem;

constexpr unsigned kHangLimitSeconds = 20;

// A case that blocks ends the whole test program, as a hang must not pass unseen.
class HangGuard {
 public:
  HangGuard() { ::alarm(kHangLimitSeconds); }
  ~HangGuard() { ::alarm(0); }
};

void MakeFifo(const std::string& path) {
  fs::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path;
}

class HostileTreeTest : public DriverTest {
 protected:
  const std::string card = Bt878(0).name;
  const std::string other = "0000:00:1f.0";  // an unrelated device, listed before the card

  // Each case of a table gets a tree of its own: the driver keeps what it read of each directory
  // entry for the life of the process, and a tree rebuilt in place may get the same inodes.
  std::string CaseRoot(std::size_t index) const { return root() + "-" + std::to_string(index); }
  void MakeCaseTree(const std::string& caseRoot, const std::vector<mx::vcard::VirtualCard>& cards) {
    std::string why;
    ASSERT_TRUE(mx::vcard::CreateTree(caseRoot, cards, false, why)) << why;
  }

  void MakeCardAndNeighbour(const std::string& caseRoot) {
    mx::vcard::VirtualCard neighbour = Bt878(0);
    neighbour.name = other;
    neighbour.vendor = 0x8086;
    neighbour.device = 0x2918;
    neighbour.uio.reset();
    MakeCaseTree(caseRoot, {neighbour, Bt878(0)});
  }

  std::uint32_t FileWord(const std::string& path, std::size_t offset) {
    std::vector<std::uint8_t> bytes = ReadBytes(path, offset, 4);
    std::uint32_t value = 0;
    if (bytes.size() == 4) std::memcpy(&value, bytes.data(), 4);
    return value;
  }
};

enum class Outcome { Opens, OpensWithoutInterrupt, Refused };

enum class Where { Neighbour, Card, Root };

struct FifoCase {
  const char* what;
  Where where;
  const char* file;  // replaced by a FIFO (or by a plain file where a device belongs)
  bool regularFile;
  Outcome outcome;
  const char* message;  // the layer's, for a refused open
};

TEST_F(HostileTreeTest, AFifoInPlaceOfAnyFileBlocksNothingAndIsRefused) {
  constexpr const char* kMissingItems = "error - card does not have all items expected for BTDRV\n";
  const FifoCase cases[] = {
      {"unrelated device's vendor", Where::Neighbour, "vendor", false, Outcome::Opens, ""},
      {"the card's device", Where::Card, "device", false, Outcome::Refused, "error - Cannot find PCI card\n"},
      {"resource", Where::Card, "resource", false, Outcome::Refused, kMissingItems},
      {"irq", Where::Card, "irq", false, Outcome::Refused, kMissingItems},
      // config holds the command register, which says whether the card decodes its regions.
      {"config", Where::Card, "config", false, Outcome::Refused, "error - could not lock device, already in use\n"},
      // resource0 carries the card's lock.
      {"resource0", Where::Card, "resource0", false, Outcome::Refused,
       "error - could not lock device, already in use\n"},
      {"dev/uio0 a regular file", Where::Root, "dev/uio0", true, Outcome::OpensWithoutInterrupt, ""},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const FifoCase& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string caseRoot = CaseRoot(i);
    ScopedSysroot sysroot(caseRoot);
    MakeCardAndNeighbour(caseRoot);
    const std::string path = c.where == Where::Root
                                 ? caseRoot + "/" + c.file
                                 : mx::vcard::DeviceDir(caseRoot, c.where == Where::Card ? card : other) + "/" + c.file;
    if (c.regularFile) {
      fs::remove(path);
      WriteWholeFile(path, "0000");
    } else {
      MakeFifo(path);
    }

    HangGuard guard;
    BTDRV_HANDLE handle = nullptr;
    const BOOL opened = BTDRV_Open(&handle, BT8X8_VENDOR_ID, kBt878, 0, BTDRV_OPEN_USE_INT);
    if (c.outcome == Outcome::Refused) {
      EXPECT_EQ(opened, FALSE);
      EXPECT_STREQ(BTDRV_ErrorText, c.message);
      continue;
    }
    ASSERT_EQ(opened, TRUE) << BTDRV_ErrorText;
    BTDRV_WriteDword(handle, 0, 0x200, 0xB8);
    EXPECT_EQ(BTDRV_ReadDword(handle, 0, 0x200), 0xB8u);
    const BOOL enabled = BTDRV_EnableInterrupt(handle, [](BTDRV_HANDLE, BTDRV_INT_RESULT*) {});
    EXPECT_EQ(enabled, c.outcome == Outcome::Opens ? TRUE : FALSE);
    BTDRV_Close(handle);
  }
}

// Links inside the tree, absolute or relative, resolve inside it; none reaches the file outside.
TEST_F(HostileTreeTest, LinksNeverLeadOutOfTheTree) {
  const std::string outside = root() + "-outside";  // beside the trees
  const struct {
    const char* what;
    std::function<std::string(const std::string& outsideFile)> target;
  } cases[] = {
      {"absolute", [](const std::string& o) { return fs::absolute(o).lexically_normal().string(); }},
      // From the device directory six levels up is the directory that holds the tree.
      {"through ..", [](const std::string&) { return std::string("../../../../../../root-outside"); }},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.what);
    const std::string caseRoot = CaseRoot(i);
    ScopedSysroot sysroot(caseRoot);
    MakeCaseTree(caseRoot, {Bt878(0)});
    WriteWholeFile(outside, std::string(0x1000, '\0'));
    const std::string resource0 = mx::vcard::DeviceDir(caseRoot, card) + "/resource0";
    fs::remove(resource0);
    fs::create_symlink(c.target(outside), resource0);

    BTDRV_HANDLE handle = nullptr;
    if (BTDRV_Open(&handle, BT8X8_VENDOR_ID, kBt878, 0, BTDRV_OPEN_USE_INT) == TRUE) {
      BTDRV_WriteDword(handle, 0, 0x118, 0x6F);
      BTDRV_WriteDword(handle, 0, 0x200, 0xB8);
      BTDRV_Close(handle);
    }
    EXPECT_EQ(FileWord(outside, 0x118), 0u);
    EXPECT_EQ(FileWord(outside, 0x200), 0u);
    EXPECT_EQ(fs::file_size(outside), 0x1000u);
  }
}

TEST_F(HostileTreeTest, ADevicesEntryLinkedInsideTheTreeIsFollowedAsOnRealSysfs) {
  MakeTree({Bt878(0)});
  // As the kernel lays it out: the entry is a relative link into sys/devices.
  const std::string real = root() + "/sys/devices/pci0000:00/" + card;
  fs::create_directories(fs::path(real).parent_path());
  fs::rename(DeviceDir(card), real);
  fs::create_symlink("../../../devices/pci0000:00/" + card, DeviceDir(card));

  BTDRV_HANDLE handle = nullptr;
  ASSERT_EQ(BTDRV_Open(&handle, BT8X8_VENDOR_ID, kBt878, 0, BTDRV_OPEN_USE_INT), TRUE) << BTDRV_ErrorText;
  BTDRV_WriteDword(handle, 0, 0x200, 0xB8);
  BTDRV_Close(handle);
  EXPECT_EQ(FileWord(real + "/resource0", 0x200), 0xB8u);
}

TEST_F(HostileTreeTest, RegionFileTruncatedWhileMappedReadsAllOnesAndNoWriteReachesTheFile) {
  MakeTree({Bt878(0)});
  BTDRV_HANDLE handle = nullptr;
  ASSERT_EQ(BTDRV_Open(&handle, BT8X8_VENDOR_ID, kBt878, 0, BTDRV_OPEN_USE_INT), TRUE) << BTDRV_ErrorText;
  BTDRV_WriteDword(handle, 0, 0x200, 0xB8);
  EXPECT_EQ(BTDRV_ReadDword(handle, 0, 0x200), 0xB8u);

  ASSERT_EQ(::truncate(FileOf(card, "resource0").c_str(), 0), 0);
  EXPECT_EQ(BTDRV_ReadDword(handle, 0, 0x200), 0xFFFFFFFFu) << "a removed card reads all ones";
  EXPECT_EQ(BTDRV_ReadByte(handle, 0, 0x004), 0xFFu);
  BTDRV_WriteDword(handle, 0, 0x118, 0x6F);  // lands in private memory, not in the file
  EXPECT_EQ(fs::file_size(FileOf(card, "resource0")), 0u) << "nothing reaches the file";

  // The driver takes the card as gone: its transfers no longer reach the region.
  DWORD value = 0x12345678;
  BTDRV_Transfer(handle, 0, 0x200, TRUE, &value, sizeof value, BTDRV_WIDTH_DWORD);
  EXPECT_EQ(value, 0x12345678u);
  BTDRV_Close(handle);
}

TEST_F(HostileTreeTest, ABusErrorOutsideEveryMappingStillEndsTheProcess) {
  EXPECT_EXIT(
      {
        MakeTree({Bt878(0)});
        BTDRV_HANDLE handle = nullptr;
        if (BTDRV_Open(&handle, BT8X8_VENDOR_ID, kBt878, 0, 0) != TRUE) std::_Exit(3);  // installs the handler
        ::raise(SIGBUS);
        std::_Exit(0);
      },
      // Killed by SIGBUS; under a sanitizer, whose handler came first and is chained to, its report ends it.
      [](int status) { return WIFSIGNALED(status) ? WTERMSIG(status) == SIGBUS : WEXITSTATUS(status) != 0; }, "");
}

// A region of 16 bytes, the size its resource line and its file give: the layer opens it (it
// knows no chip), and no access reaches past its end.
TEST_F(HostileTreeTest, SixteenByteRegionIsNeverAccessedPastItsEnd) {
  mx::vcard::VirtualCard tiny = Bt878(0);
  tiny.regions.at(0).size = 0x10;
  MakeTree({tiny});
  const std::string resource0 = FileOf(card, "resource0");
  ASSERT_EQ(fs::file_size(resource0), 0x10u);

  BTDRV_HANDLE handle = nullptr;
  ASSERT_EQ(BTDRV_Open(&handle, BT8X8_VENDOR_ID, kBt878, 0, BTDRV_OPEN_USE_INT), TRUE) << BTDRV_ErrorText;
  BTDRV_WriteDword(handle, 0, 0x200, 0xB8);
  BTDRV_WriteDword(handle, 0, 0x118, 0x6F);
  EXPECT_EQ(BTDRV_ReadDword(handle, 0, 0x200), 0xFFFFFFFFu);
  BTDRV_WriteDword(handle, 0, 0x00C, 0x11223344);
  EXPECT_EQ(BTDRV_ReadDword(handle, 0, 0x00C), 0x11223344u) << "inside the region all works";
  BTDRV_Close(handle);
  EXPECT_EQ(fs::file_size(resource0), 0x10u);
}

#if defined(__x86_64__) || defined(__i386__)
// Makes every openat2 of this process fail with ENOSYS, as on a kernel before Linux 5.6.
bool WithoutOpenat2() {
#if defined(__x86_64__)
  constexpr std::uint32_t kArch = AUDIT_ARCH_X86_64;
#else
  constexpr std::uint32_t kArch = AUDIT_ARCH_I386;
#endif
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

TEST_F(HostileTreeTest, AKernelWithoutOpenat2RefusesTheTreeAndSaysWhy) {
  MakeTree({Bt878(0)});
  EXPECT_EXIT(
      {
        if (!WithoutOpenat2()) std::_Exit(3);
        ::setenv("MUXAPHON_DEBUG", "1", 1);
        BTDRV_HANDLE handle = nullptr;
        const BOOL opened = BTDRV_Open(&handle, BT8X8_VENDOR_ID, kBt878, 0, 0);
        std::_Exit(opened == FALSE && std::strcmp(BTDRV_ErrorText, "Cannot open WinDriver device\n") == 0 ? 0 : 4);
      },
      ::testing::ExitedWithCode(0),
      "driver: Cannot open .*/sys/bus/pci/devices: the kernel has no openat2.*; BTDRV: .*Cannot open WinDriver device");
}
#endif

}  // namespace
}  // namespace mx::testing
