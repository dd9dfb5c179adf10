// SPDX-License-Identifier: MIT
// The real muxaphon-vcard binary: create, show and their errors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <windows.h>

#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "btdrv/drv_records.h"
#include "card/card_profile.h"
#include "child_process.h"
#include "driver/pci_regions.h"
#include "driver/bound_driver.h"
#include "driver/pci_scan.h"
#include "driver/sysfs_file.h"
#include "driver/v4l2_card.h"
#include "temp_tree.h"
#include "tools/vcard_tree.h"

namespace mx::testing {
namespace {

namespace fs = std::filesystem;

// ARGS leaves out the program itself, which goes in front. The run has ended by the time this
// returns, so a test can look at the tree straight away.
ProgramResult Vcard(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {MUXAPHON_VCARD};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProgram(argv);
}

// A file that is missing or cannot be opened reads as an empty string, not as an error. The tests
// that compare with exact contents therefore fail on a missing file too.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Copies the four bytes rather than casting the pointer, so AT need not be aligned. The word comes
// out in the byte order of the host. At least four bytes must follow AT, which is why the callers
// first assert that the configuration space is 256 bytes long.
std::uint32_t Word(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

// The card's registers are the bytes of its resource0.
class Registers {
 public:
  // A failed open is not reported here: the descriptor is then -1, and the first Read or Write
  // fails its expectation. Used as a temporary, the object opens the file anew for one access, so
  // it sees whatever file stands at the path at that moment.
  explicit Registers(const std::string& path) : m_fd(::open(path.c_str(), O_RDWR | O_CLOEXEC)) {}
  ~Registers() { ::close(m_fd); }
  std::uint32_t Read(off_t offset) const {
    std::uint32_t value = 0;
    EXPECT_EQ(::pread(m_fd, &value, 4, offset), 4);
    return value;
  }
  void Write(off_t offset, std::uint32_t value) { EXPECT_EQ(::pwrite(m_fd, &value, 4, offset), 4); }
  // What card control does: read-modify-write of the three registers.
  void SelectInput(int row, int source) {
    // ROW is an index into the profile table. Source 1 is Video1, source 2 is Video2, and any
    // other value selects the tuner.
    const CARD_PROFILE& p = g_CardProfiles[row];
    const DWORD mux = source == 1 ? p.dwMuxVideo1 : source == 2 ? p.dwMuxVideo2 : p.dwMuxTuner;
    const DWORD gpio = source == 1 ? p.dwGpioVideo1 : source == 2 ? p.dwGpioVideo2 : p.dwGpioTuner;
    // Bits outside the mask keep their old value. The new value itself is not masked: row 1 on the
    // tuner has the GPIO mask 0x6f but the value 0xb8, so a fresh register ends as 0xb8, with bits
    // 0x90 set from outside the mask.
    Write(0x004, (Read(0x004) & ~p.dwMuxMask) | mux);
    Write(0x200, (Read(0x200) & ~p.dwGpioMask) | gpio);
    // Output enables are only added here, never taken away. Without them the data written to 0x200
    // would not count as driven pins.
    Write(0x118, Read(0x118) | p.dwGpioMask);
  }
  // Changes the GPIO data only. The multiplexer and the output enables stay as SelectInput left
  // them, so a test calls SelectInput first; on a fresh card no pin would be an output.
  void Mute(int row) {
    const CARD_PROFILE& p = g_CardProfiles[row];
    Write(0x200, (Read(0x200) & ~p.dwGpioMask) | p.dwGpioMute);
  }

 private:
  int m_fd;
};

// The driver's channel, opened as the card access layer opens it.
HANDLE OpenDriver() {
  // The tests put a ScopedSysroot in place before this call, so that the driver works on their
  // tree. Failure shows as INVALID_HANDLE_VALUE, not as null.
  return CreateFileA("\\\\.\\WINDRVR.vxd", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_OVERLAPPED, nullptr);
}

// The record is both question and answer: it goes in as the input buffer, the driver fills it in
// place, and no output buffer is given. The result of DeviceIoControl is dropped, so callers judge
// success by fields such as hCard or fEnableOk.
template <typename Record>
void Call(HANDLE channel, DWORD code, Record& record) {
  DWORD returned = 0;
  DeviceIoControl(channel, code, &record, sizeof record, nullptr, 0, &returned, nullptr);
}

// Registers the card at ADDRESS as the card access layer does: its resources, then the lock.
DRV_REGISTRATION_REC RegisterCard(HANDLE channel, const std::string& address) {
  DRV_CARD_INFO_REC info;
  // Both records are zeroed before use, so a field the driver does not fill reads as 0. A test can
  // then take hCard == 0 as a card that was not registered.
  std::memset(&info, 0, sizeof info);
  // ADDRESS must parse as a PCI address, since the result is dereferenced unchecked.
  info.pciSlot = mx::driver::LocationOf(*mx::driver::ParsePciAddress(address));
  Call(channel, DRV_CODE_GET_RESOURCES, info);
  DRV_REGISTRATION_REC reg;
  std::memset(&reg, 0, sizeof reg);
  // The lock request carries the resources found by the first call. The same record comes back to
  // the caller, with the user address of the registers in Item[0] and the interrupt handle in
  // Item[1].
  reg.Card = info.Card;
  Call(channel, DRV_CODE_LOCK_CARD, reg);
  return reg;
}

// The lines "show" printed for one card, from its slot line to the next card's.
std::string BlockOf(const std::string& out, const std::string& slot) {
  std::size_t start = out.find(slot);
  if (start == std::string::npos) return {};
  // The next card is recognised by a line that begins with the PCI domain 0000, so a slot named in
  // the middle of a line does not end the block. For the last card there is no such line and the
  // block runs to the end of the output.
  std::size_t end = out.find("\n0000:", start + 1);
  return out.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The states "show" gives for MODEL in BLOCK ("Video1", "Tuner or muted"), or "" when not listed.
std::string StatesOf(const std::string& block, const std::string& model) {
  std::size_t at = block.find("pins show: ");
  if (at == std::string::npos) return {};
  // 11 is the length of "pins show: ". In "pins show: A: Video1; B: Tuner or muted", asking for B
  // skips the entry "A: Video1" and returns "Tuner or muted".
  std::string pins = block.substr(at + 11);
  pins = pins.substr(0, pins.find('\n'));
  for (std::size_t from = 0; from < pins.size();) {
    std::size_t end = pins.find("; ", from);
    std::string entry = pins.substr(from, end == std::string::npos ? std::string::npos : end - from);
    // A match must start the entry and be followed by ": ", so a model whose name is only the
    // beginning, or a later part, of another name does not match that one.
    if (entry.rfind(model + ": ", 0) == 0) return entry.substr(model.size() + 2);
    if (end == std::string::npos) break;
    from = end + 2;
  }
  return {};
}

// Each test gets a temporary directory of its own. tree() only names a path below it, which does
// not exist until the test or the tool makes it; several tests rely on that to prove that a
// refused create made nothing.
class VcardToolTest : public ::testing::Test {
 protected:
  std::string tree() const { return m_dir.path() + "/tree"; }
  std::string Device(const std::string& name) const { return mx::vcard::DeviceDir(tree(), name); }
  TempDir m_dir;
};

TEST_F(VcardToolTest, CreateMakesOneCardPerChipEachAtItsOwnSlotAndBase) {
  ProgramResult run = Vcard({"create", tree(), "848", "849", "878", "879"});
  ASSERT_EQ(run.exitCode, 0) << run.err;

  // The tree is read back with the driver's own scanner and parsers, so this checks that the
  // driver accepts what the tool wrote, not merely that files exist.
  mx::driver::Refusal why;
  const mx::driver::Sysroot sysroot(tree());
  auto scan = mx::driver::ScanPciDevices(sysroot, why);
  ASSERT_TRUE(scan) << why.Text();
  ASSERT_EQ(scan->devices.size(), 4u);
  // The device ids in the order of the chips on the command line. They are compared by index, so
  // the scan must return the cards in slot order, the order in which create assigned them.
  const std::uint32_t ids[] = {0x0350, 0x0351, 0x036e, 0x036f};
  std::vector<std::uint64_t> bases;
  std::vector<std::uint32_t> irqs;
  for (std::size_t i = 0; i < 4; ++i) {
    const mx::driver::PciDevice& device = scan->devices[i];
    SCOPED_TRACE(device.name);
    EXPECT_EQ(device.vendor, 0x109eu);
    EXPECT_EQ(device.device, ids[i]);
    auto regions = mx::driver::ReadPciRegions(sysroot, device.dir, why);
    ASSERT_TRUE(regions) << why.Text();
    ASSERT_EQ(regions->size(), 1u);
    const mx::driver::PciRegion& r = (*regions)[0];
    EXPECT_EQ(r.index, 0u);
    EXPECT_EQ(r.kind, mx::driver::PciRegionKind::Memory);
    EXPECT_EQ(r.size, 4096u);
    // start + size is the first address after the region, so a region that ends exactly at 4 GiB
    // is still allowed.
    EXPECT_LE(r.start + r.size, 0x100000000u) << "a 32-bit region";
    EXPECT_NE(ReadFile(device.dir + "/resource").find("0x0000000000042208"), std::string::npos)
        << "memory, prefetchable";
    EXPECT_EQ(fs::file_size(device.dir + "/resource0"), 4096u);
    bases.push_back(r.start);

    auto irq = mx::driver::ReadPciIrq(sysroot, device.dir, why);
    ASSERT_TRUE(irq) << why.Text();
    EXPECT_NE(*irq, 0u);
    irqs.push_back(*irq);

    const std::string config = ReadFile(device.dir + "/config");
    ASSERT_EQ(config.size(), 256u);
    // The vendor is the low half of the word and the device the high half: the Bt848 gives 0x109e
    // | (0x0350 << 16) = 0x0350109e.
    EXPECT_EQ(Word(config, 0x00), 0x109eu | (ids[i] << 16));
    // The low four bits of a memory BAR are flags, not address, and 0x8 marks it prefetchable. The
    // base in the configuration space must agree with the one in the resource file.
    EXPECT_EQ(Word(config, 0x10), static_cast<std::uint32_t>(r.start) | 0x8u) << "BAR0: prefetchable memory";
    // The cast keeps an interrupt number above 127 from turning negative where char is signed.
    EXPECT_EQ(static_cast<std::uint8_t>(config[0x3c]), *irq) << "interrupt line";
    // The command register is the low half of this word; the status register above it is masked
    // off. 0x0006 is memory decoding (0x2) plus bus master (0x4).
    EXPECT_EQ(Word(config, 0x04) & 0xffffu, 0x0006u) << "command: memory decoding and bus master on";
  }
  std::sort(bases.begin(), bases.end());
  // After the sort equal values stand side by side, so one pass over neighbours finds a duplicate
  // between any two cards.
  EXPECT_EQ(std::adjacent_find(bases.begin(), bases.end()), bases.end()) << "each card at its own base";
  std::sort(irqs.begin(), irqs.end());
  EXPECT_EQ(std::adjacent_find(irqs.begin(), irqs.end()), irqs.end()) << "each card its own irq";
}

TEST_F(VcardToolTest, CreateWithoutChipsMakesOneBt878) {
  ASSERT_EQ(Vcard({"create", tree()}).exitCode, 0);
  mx::driver::Refusal why;
  auto scan = mx::driver::ScanPciDevices(mx::driver::Sysroot(tree()), why);
  ASSERT_TRUE(scan) << why.Text();
  ASSERT_EQ(scan->devices.size(), 1u);
  EXPECT_EQ(scan->devices[0].device, 0x036eu);
}

// As firmware may leave an unused card: decoding off, bus master and all else as before.
TEST_F(VcardToolTest, CreateWithDecodingOffClearsTheDecodingBitsOnly) {
  ASSERT_EQ(Vcard({"create", "--decoding-off", tree(), "848", "878"}).exitCode, 0);
  mx::driver::Refusal why;
  auto scan = mx::driver::ScanPciDevices(mx::driver::Sysroot(tree()), why);
  ASSERT_TRUE(scan) << why.Text();
  ASSERT_EQ(scan->devices.size(), 2u);
  for (const auto& device : scan->devices) {
    const std::string config = ReadFile(device.dir + "/config");
    ASSERT_EQ(config.size(), 256u);
    // The usual 0x0006 loses the memory decoding bit 0x2 and keeps bus master, 0x4. The I/O
    // decoding bit 0x1 must be clear as well.
    EXPECT_EQ(Word(config, 0x04) & 0xffffu, 0x0004u);
    EXPECT_EQ(Word(config, 0x00) & 0xffffu, 0x109eu);
  }
}

// The first card as bttv owns it: the driver link as sysfs resolves it, the video node where the
// driver service looks for it, no UIO entry; the second card as before.
TEST_F(VcardToolTest, CreateWithABttvNodeMakesTheFirstCardBttvs) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root may make the device node";
  ProgramResult run = Vcard({"create", "--bttv-node", "1:3", tree(), "878", "879"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  mx::driver::Refusal why;
  const mx::driver::Sysroot sysroot(tree());
  auto scan = mx::driver::ScanPciDevices(sysroot, why);
  ASSERT_TRUE(scan) << why.Text();
  ASSERT_EQ(scan->devices.size(), 2u);
  const std::string first = scan->devices[0].dir;
  const mx::driver::DriverBinding driver = mx::driver::ReadBoundDriver(sysroot, first);
  EXPECT_EQ(driver.state, mx::driver::DriverBinding::State::Bound);
  EXPECT_EQ(driver.name, "bttv");
  const std::optional<mx::driver::V4l2VideoNode> node = mx::driver::FindV4l2VideoNode(sysroot, first, why);
  ASSERT_TRUE(node) << why.Text();
  EXPECT_EQ(node->node, tree() + "/dev/video0");
  struct stat info {};
  // lstat rather than stat, so a symbolic link to a device would fail the check for a character
  // device.
  ASSERT_EQ(::lstat(node->node.c_str(), &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));
  EXPECT_EQ(info.st_rdev, ::makedev(1, 3));
  // All permission bits are compared, so a bit taken away by the umask of the run would be
  // noticed.
  EXPECT_EQ(info.st_mode & 07777, 0660u) << "read and write for its group, as udev makes a video node";
  EXPECT_FALSE(fs::exists(first + "/uio")) << "bttv, not uio_pci_generic, holds the card";
  EXPECT_FALSE(mx::driver::FindV4l2VideoNode(sysroot, scan->devices[1].dir, why)) << "the second card is as before";
  EXPECT_TRUE(fs::exists(scan->devices[1].dir + "/uio"));
}

TEST_F(VcardToolTest, CreateRefusesABttvNodeWithoutItsNumbers) {
  // In turn: the option as the last argument without a value, a number without a colon, a minor
  // that is no number, and a missing major. Each is a usage error with status 2, found before
  // anything is made.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"create", tree(), "--bttv-node"},
                                             {"create", "--bttv-node", "81", tree()},
                                             {"create", "--bttv-node", "81:x", tree()},
                                             {"create", "--bttv-node", ":2", tree()}}) {
    ProgramResult run = Vcard(args);
    EXPECT_EQ(run.exitCode, 2) << args.back();
    EXPECT_NE(run.err.find("--bttv-node wants MAJOR:MINOR"), std::string::npos) << run.err;
    EXPECT_FALSE(fs::exists(tree())) << "nothing made";
  }
}

TEST_F(VcardToolTest, CreateReplacesAVirtualTreeOnlyWhenForced) {
  ASSERT_EQ(Vcard({"create", tree(), "848", "848"}).exitCode, 0);
  const std::string card = Device("0000:01:08.0");
  // The value is a mark. If it is still there after the refused create, the register file was
  // neither rewritten nor replaced; if it is gone after the forced one, the card is new.
  Registers(card + "/resource0").Write(0x200, 0x55);

  ProgramResult refused = Vcard({"create", tree(), "879"});
  EXPECT_NE(refused.exitCode, 0);
  EXPECT_NE(refused.err.find(tree()), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
  EXPECT_EQ(Registers(card + "/resource0").Read(0x200), 0x55u) << "left as it was";

  ASSERT_EQ(Vcard({"create", "--force", tree(), "879"}).exitCode, 0);
  // The first card always takes slot 01:08.0, so the path held for the old Bt848 now names the new
  // Bt879.
  EXPECT_EQ(ReadFile(card + "/device"), "0x036f\n");
  EXPECT_EQ(Registers(card + "/resource0").Read(0x200), 0u) << "a fresh card";
  EXPECT_FALSE(fs::exists(Device("0000:01:09.0"))) << "the old second card is gone";
}

TEST_F(VcardToolTest, CreateNeverReplacesADirectoryThatIsNoVirtualTree) {
  fs::create_directories(tree());
  { std::ofstream(tree() + "/precious") << "keep me"; }
  // --force permits replacing a tree that the tool recognises as its own, and nothing else, so the
  // answer must be the same with it and without it.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"create", tree()}, std::vector<std::string>{"create", "--force", tree()}}) {
    ProgramResult run = Vcard(args);
    EXPECT_NE(run.exitCode, 0);
    EXPECT_NE(run.err.find("not a virtual card tree"), std::string::npos) << run.err;
  }
  EXPECT_EQ(ReadFile(tree() + "/precious"), "keep me");

  const std::string file = m_dir.path() + "/a-file";
  { std::ofstream(file) << "x"; }
  // A plain file at the target is refused as well and keeps its contents.
  EXPECT_NE(Vcard({"create", "--force", file}).exitCode, 0);
  EXPECT_EQ(ReadFile(file), "x");
}

// Another user's directory is theirs to fill: root's create refuses it, while its owner's succeeds.
TEST_F(VcardToolTest, CreateRefusesADirectoryOfAnotherUserUnlessTheCallerIsThatUser) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to hand a directory to another user";
  constexpr uid_t kNobody = 65534;
  // The second create runs as another user, who needs search permission on the directory above the
  // tree to reach it.
  ASSERT_EQ(::chmod(m_dir.path().c_str(), 0755), 0);
  fs::create_directories(tree());
  ASSERT_EQ(::chown(tree().c_str(), kNobody, kNobody), 0);

  const ProgramResult refused = Vcard({"create", tree()});
  EXPECT_EQ(refused.exitCode, 1);
  // The owner appears by name, so this expects the system to know user 65534 as nobody.
  EXPECT_NE(refused.err.find(tree() + " belongs to nobody; refusing to build a tree in another user's directory"),
            std::string::npos)
      << refused.err;
  EXPECT_TRUE(fs::is_empty(tree()));

  // setpriv changes the user and group and drops the supplementary groups, so the run has no
  // access left over from root. The directory is the one just refused; only the caller differs.
  const ProgramResult owners = RunProgram(
      {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", MUXAPHON_VCARD, "create", tree()});
  EXPECT_EQ(owners.exitCode, 0) << owners.err;
  EXPECT_EQ(ReadFile(Device("0000:01:08.0") + "/device"), "0x036e\n");
}

// A directory of the tree swapped for a link while create runs never sends a write through it:
// the tree is built under a descriptor of its root, no link followed on the way.
TEST_F(VcardToolTest, CreateNeverWritesThroughALinkSwappedInWhileItBuilds) {
  const std::string outside = m_dir.path() + "/outside";
  fs::create_directories(outside);
  // Whether the swap lands while create is writing is a matter of timing, so one quiet attempt
  // would prove little. The test repeats it and stops at the first write that gets outside.
  for (int attempt = 0; attempt < 60; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    std::error_code ignored;
    // The last attempt may have left sys as a link. remove_all deletes the link itself and does
    // not descend into its target, so the outside directory survives.
    fs::remove_all(tree(), ignored);
    fs::create_directories(tree());
    std::atomic<bool> done{false};
    std::thread swapper([&] {
      const std::string sys = tree() + "/sys", aside = tree() + "/sys.aside";
      while (!done.load()) {
        // Once the devices directory is there, the cards' files are next.
        struct stat info {};
        // Once sys is the link, this path leads into the empty outside directory and the lstat
        // fails, so the thread does not swap the link again. The rename must succeed before the
        // link is made, since symlink never replaces an existing name.
        if (::lstat((sys + "/bus/pci/devices").c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
            ::rename(sys.c_str(), aside.c_str()) == 0) {
          // The swap may lose to create making sys again; the next round tries anew.
          [[maybe_unused]] const int linked = ::symlink(outside.c_str(), sys.c_str());
        }
      }
    });
    // Sixteen cards keep create busy long enough for the swap to land in the middle.
    std::vector<std::string> args = {"create", tree()};
    args.insert(args.end(), mx::vcard::kMaxCards, "878");
    const ProgramResult run = Vcard(args);
    // The swapper is stopped and joined before anything is checked. Otherwise it could still be
    // renaming while the next attempt clears the tree.
    done = true;
    swapper.join();
    // Create may finish before the swap or fail because of it, and both are correct. Any other
    // status, such as one from a crash, is not.
    EXPECT_TRUE(run.exitCode == 0 || run.exitCode == 1) << run.err;
    ASSERT_TRUE(fs::is_empty(outside)) << "create wrote through the link: " << run.out << run.err;
  }
}

TEST_F(VcardToolTest, CreateRejectsUnknownChipsAndMakesNothing) {
  // None of these is a chip the tool knows, and one looks like an option. The chips must be
  // checked before the tree is begun, since not even its root may exist afterwards.
  for (const char* chip : {"880", "abc", "", "-878"}) {
    ProgramResult run = Vcard({"create", tree(), chip});
    EXPECT_NE(run.exitCode, 0) << chip;
    EXPECT_FALSE(fs::exists(tree())) << chip;
  }
}

TEST_F(VcardToolTest, ShowNamesEachModelAndSourceThePinsShow) {
  // Sixteen cards, card N switched as model N would switch it.
  std::vector<std::string> args = {"create", tree()};
  // One card for each row of the profile table, so card N can be judged as model N. The table must
  // not have more rows than create allows cards.
  for (int i = 0; i < CARD_PROFILE_COUNT; ++i) args.push_back("878");
  ASSERT_EQ(Vcard(args).exitCode, 0);

  struct Step {
    const char* state;
    int source;
    bool mute;
  };
  // The four states are set one after another on the same cards, not on fresh ones, so each switch
  // must also clear what the last one left within the masks.
  for (const Step& step :
       {Step{"Tuner", 0, false}, Step{"Video1", 1, false}, Step{"Video2", 2, false}, Step{"muted", 0, true}}) {
    for (int row = 0; row < CARD_PROFILE_COUNT; ++row) {
      // StandardCard gives card number ROW the same slot that create gave it, so its name leads to
      // the right register file and, further down, to the right block of the output.
      Registers regs(Device(mx::vcard::StandardCard(*Bt8x8ChipOfNumber(878), static_cast<unsigned>(row)).name) +
                     "/resource0");
      regs.SelectInput(row, step.source);
      // Muting comes after the selection, which is what makes the pins outputs.
      if (step.mute) regs.Mute(row);
    }
    ProgramResult run = Vcard({"show", tree()});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    for (int row = 0; row < CARD_PROFILE_COUNT; ++row) {
      const std::string slot = mx::vcard::StandardCard(*Bt8x8ChipOfNumber(878), static_cast<unsigned>(row)).name;
      const std::string block = BlockOf(run.out, slot);
      SCOPED_TRACE(block);
      EXPECT_NE(block.find("BT 878"), std::string::npos);
      // Searched for, not compared as a whole: two states of a model may use the same pins, and
      // show then lists both, as in "Tuner or muted".
      EXPECT_NE(StatesOf(block, g_CardProfiles[row].name).find(step.state), std::string::npos)
          << "model " << row << " " << step.state;
    }
  }
}

TEST_F(VcardToolTest, ShowPrintsTheRegistersAndTheMultiplexerInput) {
  ASSERT_EQ(Vcard({"create", tree()}).exitCode, 0);
  ProgramResult fresh = Vcard({"show", tree()});
  ASSERT_EQ(fresh.exitCode, 0);
  EXPECT_NE(fresh.out.find("0000:01:08.0  BT 878"), std::string::npos) << fresh.out;
  EXPECT_NE(fresh.out.find("no pin is an output"), std::string::npos) << fresh.out;

  Registers regs(Device("0000:01:08.0") + "/resource0");
  // On the fresh card all three registers start at 0, so the values below are those of the profile
  // alone. In 0x004 the input is held in bits 5 and 6: 0x40 >> 5 = 2.
  regs.SelectInput(1, 0);  // Hauppauge BT878, Tuner
  ProgramResult run = Vcard({"show", tree()});
  EXPECT_NE(run.out.find("(0x004) 0x00000040  multiplexer input 2"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("(0x200) 0x000000b8"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("(0x118) 0x0000006f"), std::string::npos) << run.out;
  EXPECT_EQ(StatesOf(run.out, "Hauppauge BT878"), "Tuner");
}

TEST_F(VcardToolTest, ShowFailsClearlyOnMissingForeignOrBrokenTrees) {
  ProgramResult missing = Vcard({"show", tree()});
  EXPECT_NE(missing.exitCode, 0);
  EXPECT_NE(missing.err.find(tree()), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("No such file or directory"), std::string::npos) << missing.err;

  fs::create_directories(tree());
  ProgramResult foreign = Vcard({"show", tree()});
  EXPECT_NE(foreign.exitCode, 0);
  EXPECT_NE(foreign.err.find("not a card tree"), std::string::npos) << foreign.err;

  std::string why;
  // Tree creation is called directly here because the card needs the id of another vendor. The
  // scan then finds a valid tree with a device in it, but none that the tool supports.
  mx::vcard::VirtualCard other = mx::vcard::StandardCard(*Bt8x8ChipOfNumber(878), 0);
  other.vendor = 0x8086;
  // No force is needed, since the directory made above is still empty. The next create does need
  // it, because by then a tree stands there.
  ASSERT_TRUE(mx::vcard::CreateTree(tree(), {other}, false, why)) << why;
  ProgramResult none = Vcard({"show", tree()});
  EXPECT_NE(none.exitCode, 0);
  EXPECT_NE(none.err.find("no Bt848-family card"), std::string::npos) << none.err;

  ASSERT_EQ(Vcard({"create", "--force", tree(), "878"}).exitCode, 0);
  fs::remove(Device("0000:01:08.0") + "/resource0");
  ProgramResult broken = Vcard({"show", tree()});
  EXPECT_NE(broken.exitCode, 0);
  // The trouble of a single card is part of the report on standard output; the exit status tells
  // that the report is not whole.
  EXPECT_NE(broken.out.find("resource0: No such file or directory"), std::string::npos) << broken.out;
}

TEST_F(VcardToolTest, HelpAndUsage) {
  ProgramResult help = Vcard({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("muxaphon-vcard create"), std::string::npos);
  EXPECT_NE(help.out.find("muxaphon-vcard show"), std::string::npos);
  ProgramResult version = Vcard({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, std::string("muxaphon-vcard ") + MUXAPHON_VERSION + "\n");
  EXPECT_NE(Vcard({}).exitCode, 0);
  EXPECT_NE(Vcard({"frobnicate"}).exitCode, 0);
  EXPECT_NE(Vcard({"show"}).exitCode, 0);
}

TEST_F(VcardToolTest, ProgramWritesThroughTheDriverAndShowSeesItWhileTheCardIsHeld) {
  ASSERT_EQ(Vcard({"create", tree(), "878"}).exitCode, 0);
  ScopedSysroot sysroot(tree());
  HANDLE channel = OpenDriver();
  ASSERT_NE(channel, INVALID_HANDLE_VALUE);
  DRV_REGISTRATION_REC reg = RegisterCard(channel, "0000:01:08.0");
  ASSERT_NE(reg.hCard, 0u);
  // Item[0] is the memory region, mapped into this process. volatile makes the compiler carry out
  // every store, in the order written.
  auto* registers = reinterpret_cast<volatile std::uint32_t*>(reg.Card.Item[0].I.Mem.dwUserAddr);
  // The pointer counts 32-bit words, so byte offsets are divided by 4: 0x200 becomes index 128.
  registers[0x004 / 4] = 0x60;  // Hauppauge BT848, Video1
  registers[0x200 / 4] = 0x2a;
  registers[0x118 / 4] = 0x6f;

  // show runs as a separate process while the card is still locked and mapped here. It must see
  // the stores at once and must not be stopped by the lock.
  ProgramResult run = Vcard({"show", tree()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(StatesOf(run.out, "Hauppauge BT848"), "Video1") << run.out;
  CloseHandle(channel);
}

TEST_F(VcardToolTest, IrqRaisesInterruptsThatAWaitingDriverSees) {
  ASSERT_EQ(Vcard({"create", tree(), "878", "878"}).exitCode, 0);
  const std::string second = "0000:01:09.0";

  // The address is given without its domain, which the tool accepts. Nobody listens yet, but these
  // two still count towards the total of the card.
  ProgramResult unheard = Vcard({"irq", tree(), "01:09.0", "2"});
  EXPECT_EQ(unheard.exitCode, 0) << unheard.err;
  EXPECT_NE(unheard.out.find("nobody has the interrupt enabled"), std::string::npos) << unheard.out;

  ScopedSysroot sysroot(tree());
  HANDLE channel = OpenDriver();
  ASSERT_NE(channel, INVALID_HANDLE_VALUE);
  DRV_REGISTRATION_REC reg = RegisterCard(channel, second);
  ASSERT_NE(reg.hCard, 0u);
  DRV_INTERRUPT_REC irq;
  std::memset(&irq, 0, sizeof irq);
  // Item[1] is the interrupt of the card; its handle ties the record to the card for all the
  // interrupt calls below.
  irq.hInterrupt = reg.Card.Item[1].I.Int.hInterrupt;
  Call(channel, DRV_CODE_IRQ_ON, irq);
  ASSERT_EQ(irq.fEnableOk, 1u);

  ProgramResult first = Vcard({"irq", tree(), "0000:01:09.0", "3"});
  EXPECT_EQ(first.exitCode, 0) << first.err;
  EXPECT_NE(first.out.find("raised 3 interrupts, 5 in all"), std::string::npos) << first.out;
  // The three are already raised, so the wait has something to return. The total of the card is 2
  // + 3 = 5, while the driver counts from the enable and reports 3.
  Call(channel, DRV_CODE_IRQ_WAIT, irq);
  EXPECT_EQ(irq.fStopped, 0u);
  EXPECT_EQ(irq.dwCounter, 3u) << "the two raised before the enable are not reported";

  // Without a count one interrupt is raised. The driver's counter is not reset by a wait, so the
  // next one gives 3 + 1 = 4.
  EXPECT_EQ(Vcard({"irq", tree(), second}).exitCode, 0);
  Call(channel, DRV_CODE_IRQ_WAIT, irq);
  EXPECT_EQ(irq.dwCounter, 4u);

  ProgramResult shown = Vcard({"show", tree()});
  // Show gives the total kept in the tree, 2 + 3 + 1 = 6, and not the driver's 4. The first card
  // was never touched and stays at 0.
  EXPECT_NE(BlockOf(shown.out, second).find("interrupts: 6 on"), std::string::npos) << shown.out;
  EXPECT_NE(BlockOf(shown.out, "0000:01:08.0").find("interrupts: 0 on"), std::string::npos) << shown.out;

  EXPECT_NE(Vcard({"irq", tree(), "01:1f.0"}).exitCode, 0) << "no such card";
  EXPECT_NE(Vcard({"irq", tree(), second, "many"}).exitCode, 0);
  EXPECT_NE(Vcard({"irq", m_dir.path() + "/nothing"}).exitCode, 0);
  Call(channel, DRV_CODE_IRQ_OFF, irq);
  CloseHandle(channel);
}

// The tool under a watchdog: a run that hangs ends after LIMIT seconds with timeout's 124.
ProgramResult VcardWithin(int limit, std::vector<std::string> args) {
  args.insert(args.begin(), {"/usr/bin/timeout", "-s", "KILL", std::to_string(limit), MUXAPHON_VCARD});
  return RunProgram(args);
}
// With SIGKILL, timeout ends with 128 + 9 = 137, and this is the value the tests compare with.
constexpr int kKilledByWatchdog = 137;  // timeout -s KILL

// The assertion leaves only this function, so a failed mkfifo is recorded but the calling test
// goes on.
void ReplaceWithFifo(const std::string& path) {
  fs::remove(path);
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

// No file of a tree can hang "show" or "irq": each is opened without blocking, inside the tree,
// and checked for its kind; a file of the wrong kind, or a link, is named in the output.
TEST_F(VcardToolTest, NoFileOfTheTreeBlocksShowOrIrqAndEachWrongKindIsNamed) {
  struct Case {
    const char* file;  // under the tree
    // A plain function pointer, which the lambdas below convert to because they capture nothing.
    void (*stage)(const std::string& path);
    const char* command;
    int exitCode;
    const char* says;  // in stdout or stderr
  };
  // A FIFO without a writer makes an ordinary open for reading wait for ever, which is the hang
  // that this test looks for.
  auto fifo = [](const std::string& path) { ReplaceWithFifo(path); };
  auto regular = [](const std::string& path) {
    fs::remove(path);
    std::ofstream(path) << "1\n";
  };
  // The target exists and opens without trouble, so a tool that followed the link would not get
  // the message expected here.
  auto linkOut = [](const std::string& path) {
    fs::remove(path);
    fs::create_symlink("/dev/null", path);
  };
  const std::string card = "sys/bus/pci/devices/0000:01:08.0/";
  const std::string other = "sys/bus/pci/devices/0000:00:02.0/";
  // A bad file of the foreign card is named but leaves show at status 0, since the supported card
  // is still whole. A bad file of the supported card makes the command fail.
  const Case cases[] = {
      {"other/vendor", fifo, "show", 0, "0000:00:02.0/vendor: a FIFO, not a regular file"},
      {"other/device", fifo, "show", 0, "BT 878"},
      {"card/vendor", fifo, "show", 1, "0000:01:08.0/vendor: a FIFO, not a regular file"},
      {"card/device", fifo, "show", 1, "0000:01:08.0/device: a FIFO, not a regular file"},
      {"card/resource", fifo, "show", 1, "0000:01:08.0/resource: a FIFO, not a regular file"},
      {"card/resource0", fifo, "show", 1, "0000:01:08.0/resource0: a FIFO, not a regular file"},
      {"card/resource0", linkOut, "show", 1, "0000:01:08.0/resource0: a symbolic link, not a regular file"},
      {"card/uio/uio0/event", fifo, "show", 1, "uio0/event: a FIFO, not a regular file"},
      {"dev/uio0", regular, "show", 1, "dev/uio0: a regular file, not an interrupt device"},
      {"dev/uio0", linkOut, "show", 1, "dev/uio0: a symbolic link, not an interrupt device"},
      {"card/vendor", fifo, "irq", 1, "no Bt848-family card"},
      {"card/uio/uio0/event", fifo, "irq", 1, "uio0/event: a FIFO, not a regular file"},
      {"dev/uio0", regular, "irq", 1, "not a virtual card's interrupt FIFO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " with " + c.file);
    mx::vcard::VirtualCard foreign = mx::vcard::StandardCard(*Bt8x8ChipOfNumber(878), 0);
    foreign.name = "0000:00:02.0";
    foreign.vendor = 0x8086;
    // The foreign card has no interrupt device of its own, so the only dev/uio0 in the tree
    // belongs to the supported card.
    foreign.uio.reset();
    std::string why;
    // Built with force, because each round replaces the tree of the round before, with the odd
    // file staged in it.
    ASSERT_TRUE(
        mx::vcard::CreateTree(tree(), {mx::vcard::StandardCard(*Bt8x8ChipOfNumber(878), 0), foreign}, true, why))
        << why;
    std::string file = c.file;
    // "card/" and "other/" are short for the two device directories: "card/vendor" becomes the
    // vendor file of 0000:01:08.0. Paths under dev/ are used as they are.
    if (file.rfind("card/", 0) == 0) file = card + file.substr(5);
    if (file.rfind("other/", 0) == 0) file = other + file.substr(6);
    c.stage(tree() + "/" + file);

    ProgramResult run = VcardWithin(20, {c.command, tree()});
    ASSERT_NE(run.exitCode, kKilledByWatchdog) << "hung";
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_NE((run.out + run.err).find(c.says), std::string::npos) << run.out << run.err;
  }
}

TEST_F(VcardToolTest, CreateForceNeverDeletesThroughASymbolicLink) {
  ASSERT_EQ(Vcard({"create", tree(), "848"}).exitCode, 0);
  const std::string link = m_dir.path() + "/link";
  fs::create_symlink(tree(), link);
  // With a slash at the end the system resolves the link, so a check on the path as given would
  // see a directory. The tool must refuse all three spellings.
  for (const std::string& target : {link, link + "/", link + "//"}) {
    SCOPED_TRACE(target);
    ProgramResult run = Vcard({"create", "--force", target, "879"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("is a symbolic link"), std::string::npos) << run.err;
    EXPECT_TRUE(mx::vcard::IsVirtualTree(tree())) << "the tree behind the link is left whole";
    EXPECT_EQ(ReadFile(Device("0000:01:08.0") + "/device"), "0x0350\n");
    EXPECT_TRUE(fs::is_symlink(link));
  }
  // The tree itself, also written with a slash at its end, is replaced as before.
  ASSERT_EQ(Vcard({"create", "--force", tree() + "/", "879"}).exitCode, 0);
  EXPECT_EQ(ReadFile(Device("0000:01:08.0") + "/device"), "0x036f\n");
}

TEST_F(VcardToolTest, IrqGivesUpWhenTheReaderNeverReadsAndBlocksNoOtherRaiserForEver) {
  ASSERT_EQ(Vcard({"create", tree(), "878"}).exitCode, 0);
  const std::string node = tree() + "/dev/uio0";
  // A reader that holds the interrupt FIFO open and never reads it, and a FIFO already full.
  const int reader = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // The reader has to be open first: opening a FIFO for writing without blocking fails when nobody
  // has it open for reading.
  ASSERT_GE(reader, 0);
  {
    const int writer = ::open(node.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const std::uint32_t count = 0;
    // So small a write to a FIFO goes in whole or not at all, so the loop ends when there is no
    // room for another count.
    while (::write(writer, &count, sizeof count) == sizeof count) {
    }
    ::close(writer);
  }
  // Both raisers run at the same time against the full FIFO. The limit of 30 seconds leaves ample
  // room for the 3.0 s after which the tool gives up by itself.
  ChildProcess first({"/usr/bin/timeout", "-s", "KILL", "30", MUXAPHON_VCARD, "irq", tree(), "3"});
  ChildProcess second({"/usr/bin/timeout", "-s", "KILL", "30", MUXAPHON_VCARD, "irq", tree(), "1"});
  ProgramResult one = first.Finish();
  ProgramResult two = second.Finish();
  ::close(reader);
  // Which of the two gets its turn first is not fixed, so each may report either reason. The check
  // after the loop requires that at least one of them met the full FIFO.
  for (const ProgramResult* run : {&one, &two}) {
    ASSERT_NE(run->exitCode, kKilledByWatchdog) << "hung";
    EXPECT_EQ(run->exitCode, 1) << run->out << run->err;
    const bool full =
        run->err.find("stayed full for 3.0 s: a program holds it open without reading") != std::string::npos;
    const bool waited = run->err.find("another muxaphon-vcard irq is still raising") != std::string::npos;
    EXPECT_TRUE(full || waited) << run->err;
  }
  EXPECT_NE((one.err + two.err).find(node + " stayed full"), std::string::npos) << one.err << two.err;

  // With the reader gone the card takes interrupts again.
  ProgramResult after = VcardWithin(20, {"irq", tree()});
  // The unread counts vanish once no process holds the FIFO open, so this run finds neither a full
  // FIFO nor a listener.
  EXPECT_EQ(after.exitCode, 0) << after.err;
  EXPECT_NE(after.out.find("nobody has the interrupt enabled"), std::string::npos) << after.out;
}

}  // namespace
}  // namespace mx::testing

namespace mx::testing {
namespace {

// Holds a card's interrupt FIFO open and empties it, as a driver with the interrupt enabled
// does, so that every raised interrupt is heard and the count is rewritten for each.
class FifoDrain {
 public:
  // The thread starts inside the initialiser list and uses m_fd and m_stop at once. Members are
  // initialised in the order they are declared, so m_thread must stay the last of them.
  explicit FifoDrain(const std::string& node)
      : m_fd(::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)), m_thread([this] { Drain(); }) {}
  ~FifoDrain() {
    // The order matters: stop, join, then close. Closing first would let the thread poll a
    // descriptor that is gone or already belongs to another file.
    m_stop = true;
    m_thread.join();
    if (m_fd >= 0) ::close(m_fd);
  }
  FifoDrain(const FifoDrain&) = delete;
  FifoDrain& operator=(const FifoDrain&) = delete;
  bool open() const { return m_fd >= 0; }

 private:
  void Drain() {
    while (!m_stop) {
      pollfd ready{m_fd, POLLIN, 0};
      // The wait of 10 ms bounds how long the destructor has to wait for the thread. If the open
      // failed, poll skips the negative descriptor and simply times out.
      if (::poll(&ready, 1, 10) <= 0) continue;
      char buffer[4096];
      // Reads until nothing is left: 0 when no writer has the FIFO open, -1 when it is empty for
      // now. Neither ends the thread, since another raiser may come.
      while (::read(m_fd, buffer, sizeof buffer) > 0) {
      }
    }
  }
  int m_fd;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

// The shortest valid text is one digit and a newline. "7\n" passes, while an empty file, a lone
// newline and "7" without its newline do not.
bool IsCount(const std::string& text) {
  return text.size() >= 2 && text.back() == '\n' &&
         mx::driver::ParseDecimal(std::string_view(text).substr(0, text.size() - 1)).has_value();
}

// A reader of the count file never finds it empty or half written while "irq" raises, and a
// raiser ended by SIGINT or SIGTERM leaves a number there and nothing beside it.
TEST_F(VcardToolTest, TheInterruptCountFileAlwaysHoldsANumber) {
  ASSERT_EQ(Vcard({"create", tree(), "878"}).exitCode, 0);
  const std::string uioDir = Device("0000:01:08.0") + "/uio/uio0";
  const std::string event = uioDir + "/event";
  FifoDrain drain(tree() + "/dev/uio0");
  ASSERT_TRUE(drain.open());

  std::atomic<bool> raising{true};
  // These three are not atomic. Only the reader thread touches them while it runs, and the test
  // looks at them after the join.
  int reads = 0, torn = 0;
  std::string seen;
  std::thread reader([&] {
    while (raising) {
      const std::string text = ReadFile(event);
      ++reads;
      if (!IsCount(text)) {
        ++torn;
        seen = text;
      }
    }
  });
  ProgramResult raised = Vcard({"irq", tree(), "2000"});
  raising = false;
  reader.join();
  EXPECT_EQ(raised.exitCode, 0) << raised.err;
  EXPECT_NE(raised.out.find("raised 2000 interrupts, 2000 in all"), std::string::npos) << raised.out;
  // Without at least one read, a count of zero torn reads would prove nothing.
  EXPECT_GT(reads, 0);
  EXPECT_EQ(torn, 0) << "of " << reads << " reads, for instance \"" << seen << "\"";

  // A fixed seed gives the same series of delays in every run of the test.
  std::mt19937 random(20270103);
  for (int round = 0; round < 12; ++round) {
    const int signal = round % 2 == 0 ? SIGINT : SIGTERM;
    SCOPED_TRACE("round " + std::to_string(round) + ", signal " + std::to_string(signal));
    // The count must be high enough that the signal arrives while the tool is still raising, yet
    // within its limit, or the run would be refused at once.
    ChildProcess raiser({MUXAPHON_VCARD, "irq", tree(), "100000"});
    ASSERT_TRUE(raiser.started());
    // Between 2 and 22 ms, so that the signals strike at different points of the work, start-up
    // included.
    std::this_thread::sleep_for(std::chrono::microseconds(2000 + random() % 20000));
    raiser.Kill(signal);
    // Waits for the raiser to end, so the files are looked at only after it has had its chance to
    // clean up.
    raiser.Finish();
    EXPECT_TRUE(IsCount(ReadFile(event))) << "\"" << ReadFile(event) << "\"";
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(uioDir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // The whole list is compared, so a temporary file left beside the count would fail the test.
    EXPECT_EQ(names, (std::vector<std::string>{"event", "name"}));
  }
  ProgramResult after = Vcard({"irq", tree()});
  // A raiser ended by a signal must not leave anything behind that blocks the next one.
  EXPECT_EQ(after.exitCode, 0) << after.err;
  EXPECT_EQ(Vcard({"show", tree()}).exitCode, 0);
}

// A count is bounded: what a program hears is raised one by one, and a count past the limit is
// refused at once instead of running for hours; unheard ones are counted in one step.
TEST_F(VcardToolTest, AnInterruptCountPastTheLimitIsRefusedAndUnheardOnesAreCountedAtOnce) {
  ASSERT_EQ(Vcard({"create", tree(), "878"}).exitCode, 0);
  const std::string limit = std::to_string(mx::vcard::kMaxRaisedInterrupts);
  const std::string over = std::to_string(mx::vcard::kMaxRaisedInterrupts + 1);
  // One above the limit without a slot, the same with a slot, and the largest 32-bit number. The
  // message must repeat the number as it was given.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"irq", tree(), over}, {"irq", tree(), "01:08.0", over}, {"irq", tree(), "4294967295"}}) {
    SCOPED_TRACE(args.back());
    ProgramResult refused = VcardWithin(20, args);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("irq: at most " + limit + " interrupts at once, not " + args.back()), std::string::npos)
        << refused.err;
  }
  // The refused runs have not raised a part of their interrupts: the count is still that of a
  // fresh card.
  EXPECT_EQ(ReadFile(Device("0000:01:08.0") + "/uio/uio0/event"), "0\n");
  const auto start = std::chrono::steady_clock::now();
  ProgramResult unheard = VcardWithin(20, {"irq", tree(), limit});
  EXPECT_EQ(unheard.exitCode, 0) << unheard.err;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << "one step, not one per interrupt";
  // The count started at 0, so a single run at the limit leaves exactly the limit. The limit
  // itself is allowed; only what lies above it is refused.
  EXPECT_EQ(ReadFile(Device("0000:01:08.0") + "/uio/uio0/event"), limit + "\n");
}

}  // namespace
}  // namespace mx::testing
