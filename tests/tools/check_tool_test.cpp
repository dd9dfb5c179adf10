// SPDX-License-Identifier: MIT
// The real muxaphon-check binary on virtual card trees staged case by case: each fault a real
// machine can have (rights, groups, a bound driver, a held card, lockdown, strict I/O memory,
// and files in forms the check does not know), with its report and exit status.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "card/card_profile.h"
#include "card/chips.h"
#include "card_lock.h"
#include "child_process.h"
#include "json_check.h"
#include "temp_tree.h"

namespace mx::testing {
namespace {

namespace fs = std::filesystem;

// Must match the nobody line that Make writes to etc/passwd: the report takes the user's name from
// the staged file, so a different number here would print "user: ?" instead of nobody.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
// The staged etc/group texts repeat this number as 4242, in Make and in several cases, so a change
// here has to be made there too.
constexpr gid_t kCardGid = 4242;  // the staged card group
// A std::string and not a char pointer, so that the expected texts below can be joined with +
// between literals.
const std::string kGroup = MUXAPHON_CARD_GROUP;
// Relative to the tree's root and without a leading slash, since Path joins it with one. In the
// test with two cards, the second one appears as 0000:01:09.0.
constexpr const char* kCard = "sys/bus/pci/devices/0000:01:08.0";
// The card's file whose byte 0 carries the card lock, as the driver service takes it.
constexpr const char* kLockFile = "resource0";

// A file that cannot be opened gives an empty string and no error, so a run that wrote nothing
// fails on the expected texts and not here. Binary mode keeps control bytes and newlines as they
// were written.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Makes the parent directories first and replaces the whole content. An existing file is
// truncated, not made anew, so it keeps its owner and mode; a symbolic link is written through to
// its target, which is why cases remove a file before putting a link in its place.
void WriteFile(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The rights a run of the check is given. The list must not be empty: RunCheck takes groups[0] as
// the primary group and passes the whole list as the supplementary groups.
struct Identity {
  uid_t uid;
  std::vector<gid_t> groups;  // the first is the primary group
};
const Identity kRoot{0, {0}};
// Lacks the card group in its process credentials whatever etc/group says. A case that adds nobody
// to the staged group file therefore gives a user who was added but has not logged in again.
const Identity kOutsider{kNobody, {kNogroup}};
// Holds the card group through its credentials alone, for the staged etc/group lists no members
// unless a case writes some.
const Identity kMember{kNobody, {kNogroup, kCardGid}};

// Runs the check as WHO, with MUXAPHON_SYSROOT=ROOT, under a watchdog; output in files. With
// REAL_PROC the machine's /proc is mounted on ROOT/proc for the check alone (a mount namespace
// of its own), as a tree's proc would be a mount, not a link; exit 125 where that is not allowed.
ProgramResult RunCheck(const std::string& root, const Identity& who, const std::vector<std::string>& args,
                       const std::string& scratch, bool realProc = false) {
  // Output goes to files and not pipes, so the parent can simply wait: a long report cannot fill a
  // pipe and block the child.
  const std::string out = scratch + "/out", err = scratch + "/err";
  const std::string procMount = root + "/proc";
  // The check runs under timeout, which kills it after 30 seconds. A check that blocks, for
  // example on opening a FIFO, then fails its case instead of stopping the whole test run.
  std::vector<std::string> argText = {"/usr/bin/timeout", "-s", "KILL", "30", MUXAPHON_CHECK};
  argText.insert(argText.end(), args.begin(), args.end());
  const std::string sysroot = "MUXAPHON_SYSROOT=" + root;
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Opened while the child is still root, because the scratch directory belongs to root and
    // nobody could not create files there. The descriptors stay usable after the change of user.
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Setup failures in the child end with 125, 126 or 127, apart from the 0, 1 and 2 that the
    // tests expect of the check. _exit leaves without running the exit handlers or flushing the
    // stdio buffers copied from the test process.
    if (outFd < 0 || errFd < 0 || ::dup2(outFd, 1) < 0 || ::dup2(errFd, 2) < 0) ::_exit(126);
    // Needs root, so it comes before the change of user. Making every mount private first keeps
    // the bind mount from spreading back to the machine's own namespace; without that step a
    // shared root mount would pass it on.
    if (realProc && (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                     ::mount("/proc", procMount.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)) {
      ::_exit(125);
    }
    // The order matters: groups, then group id, then user id. Once setresuid has given up root,
    // the two group calls would be refused. Setting the real, effective and saved ids together
    // leaves no root id to return to.
    if (::setgroups(who.groups.size(), who.groups.data()) != 0 ||
        ::setresgid(who.groups[0], who.groups[0], who.groups[0]) != 0 || ::setresuid(who.uid, who.uid, who.uid) != 0) {
      ::_exit(126);
    }
    // The pointers lead into the strings of argText, which must stay unchanged until execve. The
    // closing null pointer marks the end of the list for it.
    std::vector<char*> argv;
    for (std::string& arg : argText) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // This is the whole environment, so no variable of the test process reaches the check. LANG=C
    // keeps system messages such as "Permission denied" in the English that the cases search for.
    std::vector<std::string> env = {sysroot, "PATH=/usr/bin:/bin", "LANG=C"};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  ProgramResult result;
  // A child ended by a signal has no exit status; -1 stands for that and matches no status a test
  // expects.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Read only after waitpid, when the child has ended and its output is complete.
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

// A staged machine: one Bt878 made by muxaphon-vcard, the account files, the kernel's files
// (no lockdown, strict I/O memory, an empty lock list), and the card granted to group
// muxaphon as the package's rule grants it (config 0664, resource0 0660, the card's lock on it).
class Machine {
 public:
  // Builds the sound starting state that each case then spoils in one respect. An ASSERT here
  // returns from Make alone, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to stop the test
  // as well.
  void Make(const std::vector<std::string>& chips = {"878"}) {
    // Without search permission on the top directory, nobody would be refused there, and every
    // case with an unprivileged user would fail for that reason instead of its own.
    ASSERT_EQ(::chmod(m_dir.path().c_str(), 0755), 0) << "the tree is read by nobody too";
    // Lies beside the tree and not in it, so the output files and link targets kept there are
    // outside the root the check is given. RunCheck needs it to exist, as it only creates files in
    // it.
    fs::create_directories(scratch());
    std::vector<std::string> create = {MUXAPHON_VCARD, "create", root()};
    create.insert(create.end(), chips.begin(), chips.end());
    ProgramResult made = RunProgram(create);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    Write("etc/passwd", "root:x:0:0:root:/root:/bin/sh\nnobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n");
    // The card group has no members here. Whether a user counts as a member then depends on the
    // credentials of the run until a case writes another group file.
    Write("etc/group", "root:x:0:\n" + kGroup + ":x:4242:\nnogroup:x:65534:\n");
    // An empty list means that nobody holds the card. A removed file is a different state, which
    // the check reports as "held by: unknown".
    Write("proc/locks", "");
    Write("proc/cmdline", "BOOT_IMAGE=/boot/vmlinuz-6.1.0-test root=/dev/sda1 ro quiet\n");
    // The release names the kernel config file: 6.1.0-test leads to boot/config-6.1.0-test on the
    // next line. The two have to change together, or strict I/O memory becomes unknown.
    Write("proc/sys/kernel/osrelease", "6.1.0-test\n");
    Write("boot/config-6.1.0-test", "CONFIG_STRICT_DEVMEM=y\nCONFIG_IO_STRICT_DEVMEM=y\n");
    // The word in brackets is the mode in force and the others are the modes on offer, so this
    // line says that there is no lockdown.
    Write("sys/kernel/security/lockdown", "[none] integrity confidentiality\n");
    Grant("config", 0, kCardGid, 0664);
    Grant("resource0", 0, kCardGid, 0660);
  }

  // One level below the temporary directory, which leaves room beside the tree for the scratch
  // files and for the outside files that links point to.
  std::string root() const { return m_dir.path() + "/tree"; }
  std::string scratch() const { return m_dir.path() + "/scratch"; }
  std::string Path(const std::string& relative) const { return root() + "/" + relative; }
  std::string CardFile(const std::string& name, const char* card = kCard) const {
    return Path(std::string(card) + "/" + name);
  }
  void Write(const std::string& relative, const std::string& text) const { WriteFile(Path(relative), text); }
  // Sets the exact mode whatever the umask is, on a file that must already exist. It reaches only
  // files of the first card; cases that change dev/uio0 call chown and chmod themselves.
  void Grant(const std::string& file, uid_t owner, gid_t group, mode_t mode) const {
    ASSERT_EQ(::chown(CardFile(file).c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(CardFile(file).c_str(), mode), 0);
  }
  // "MAJ:MIN:INODE" of the card's config, as the lock list writes it.
  std::string ConfigId(const char* card = kCard) const { return FileId("config", card); }
  std::string LockFileId() const { return FileId(kLockFile); }
  // Device numbers are in hex with at least two digits and the inode is decimal: major 8, minor 1,
  // inode 131 gives "08:01:131". A failed stat is reported with EXPECT, since ASSERT cannot be
  // used in a function that returns a value.
  std::string FileId(const std::string& name = kLockFile, const char* card = kCard) const {
    struct stat info {};
    EXPECT_EQ(::stat(CardFile(name, card).c_str(), &info), 0);
    // Large enough for the longest result: two numbers of 8 hex digits, an inode of 20 digits, two
    // colons and the final null make 39 bytes.
    char id[64];
    std::snprintf(id, sizeof id, "%02x:%02x:%llu", ::major(info.st_dev), ::minor(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    return id;
  }
  // With EXISTS false only the link is made, which leaves it dangling.
  void BindDriver(const std::string& name, bool exists) const {
    if (exists) fs::create_directories(Path("sys/bus/pci/drivers/" + name));
    // Resolved from the card's directory, sys/bus/pci/devices/0000:01:08.0: two levels up is
    // sys/bus/pci, so the name ends under sys/bus/pci/drivers, inside the tree.
    fs::create_symlink("../../drivers/" + name, CardFile("driver"));
  }
  // Can be called repeatedly on one tree. Each run overwrites the output files of the last, but
  // the result holds its own copy of the text.
  ProgramResult Check(const Identity& who, const std::vector<std::string>& args = {}) const {
    return RunCheck(root(), who, args, scratch(), m_realProc);
  }
  // The check sees the machine's own /proc as the tree's.
  void UseRealProc() {
    // The staged lock list, command line and release go too. The empty directory must remain as
    // the mount point, and the mount is made only in the child's namespace, so this process still
    // sees an empty directory when the tree is cleared away.
    fs::remove_all(Path("proc"));
    fs::create_directory(Path("proc"));
    m_realProc = true;
  }
  // RELATIVE replaced by a link to a file outside the tree that holds TEXT: absolute, or through
  // "..", which inside the tree stops at its root.
  void LinkOut(const std::string& relative, const std::string& text, bool throughDotDot = false) const {
    // Repeats the relative path under "outside", beside the tree, so several links staged in one
    // case do not share a target.
    const std::string outside = m_dir.path() + "/outside/" + relative;
    WriteFile(outside, text);
    // A link cannot be created over an existing file. remove_all deletes a link itself and not
    // what it points to.
    fs::remove_all(Path(relative));
    fs::create_directories(fs::path(Path(relative)).parent_path());
    // For proc/4321/comm the ".." form is ../../../outside/proc/4321/comm: up to proc, to the
    // tree, and to the directory above it. An ordinary lookup finds the outside file; one that
    // stops at the tree's root looks for outside/ within the tree, where there is none.
    fs::create_symlink(throughDotDot ? fs::relative(outside, fs::path(Path(relative)).parent_path()).string() : outside,
                       Path(relative));
  }
  std::string Outside(const std::string& relative) const { return m_dir.path() + "/outside/" + relative; }

 private:
  TempDir m_dir;
  bool m_realProc = false;
};

// Every test follows the same path: Make stages a usable card, the test changes something, Check
// runs the real binary as a chosen user, and the report and exit status are compared. Nothing is
// shared between tests but the constants, since each Machine has its own directory.
class CheckToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Changing owners, switching users and mounting all need root. A skip in SetUp also keeps the
    // test body from running, so no half-staged tree is judged.
    if (::geteuid() != 0) GTEST_SKIP() << "stages other users' rights: needs root";
  }
};

// One row of the table: what to change after Make, who runs the check, and what must be found. An
// empty list adds no text to look for, but the exit status and the validity of the JSON are still
// checked.
struct Case {
  const char* name;
  std::function<void(Machine&)> stage;
  const Identity* who;
  // Expected of both the text and the JSON run: 0 when the user can use a card, 1 when not. A
  // doubt or a note alone leaves it at 0.
  int exitCode;
  std::vector<std::string> text;  // each in the text report
  std::vector<std::string> json;  // each in the JSON report
};

TEST_F(CheckToolTest, EachStagedCaseIsReportedWithItsReasonAndExitStatus) {
  // clang-format off
  const std::vector<Case> cases = {
      {"a card granted to the group, checked by root", [](Machine&) {}, &kRoot, 0,
       {"0000:01:08.0  BT 878 (0x109e:0x036e), subsystem 0x0000:0x0000", "kernel driver: none",
        "open for reading: yes", "map: yes", "held by: nobody", "uio0", "kernel lockdown: none",
        "strict I/O memory: yes", "=> muxaphon can use this card", "muxaphon can use a card as this user."},
       {"\"usable\": true", "\"held\": \"no\"", "\"state\": \"none\""}},
      {"a member of the group", [](Machine&) {}, &kMember, 0,
       {"user: nobody (uid 65534), groups: nogroup " + kGroup, "=> muxaphon can use this card"},
       {"\"name\": \"nobody\"", "\"usable\": true"}},
      {"a user outside the group", [](Machine&) {}, &kOutsider, 1,
       {"config: ", "root:" + kGroup + " 0664", "open for reading: yes", "resource0: ", "root:" + kGroup + " 0660",
        "map: no", "Permission denied",
        "run as root or join group " + kGroup, "sudo adduser nobody " + kGroup, "would trust with root",
        "=> muxaphon cannot use this card"},
       {"\"usable\": false", "\"ok\": false"}},
      {"added to the group, not logged in again",
       [](Machine& t) { t.Write("etc/group", "root:x:0:\n" + kGroup + ":x:4242:alice,nobody\nnogroup:x:65534:\n"); },
       &kOutsider, 1, {"nobody was added to group " + kGroup + " but has not logged in again since: log in again"}, {}},
      {"added to the group among 10,000 members, beside empty and broken lines",
       [](Machine& t) {
         // Puts nobody behind 10,000 other names on one line of about 89,000 bytes, so a reader
         // that stops at a fixed line length would miss the membership.
         std::string members;
         for (int i = 0; i < 10000; ++i) members += "user" + std::to_string(i) + ",";
         // "empty:x:9:" is well formed, with no members, while "broken" has no fields at all. Only
         // the second may be counted, hence the expected "1 line of".
         t.Write("etc/group", "root:x:0:\nempty:x:9:\nbroken\n" + kGroup + ":x:4242:" + members + "nobody\nnogroup:x:65534:\n");
       },
       &kOutsider, 1,
       {"nobody was added to group " + kGroup + " but has not logged in again", "1 line of ", "/etc/group not of the form"},
       {}},
      {"resource0 only for its owner",
       [](Machine& t) { t.Grant("resource0", 0, 0, 0644); }, &kMember, 1,
       {"root:root 0644",
        "resource0: Permission denied; its mode 0644 gives group root only read and everyone else only read: run as "
        "root"},
       {}},
      {"resource0 readable, not writable, by the group",
       [](Machine& t) { t.Grant("resource0", 0, kCardGid, 0640); }, &kMember, 1,
       {"root:" + kGroup + " 0640",
        "resource0: Permission denied; you are in group " + kGroup + ", but its mode 0640 gives the group only read; run as root"},
       {}},
      {"config readable by everyone, not writable: the card's lock does not need it",
       [](Machine& t) { t.Grant("config", 0, 0, 0644); }, &kMember, 0,
       {"root:root 0644", "open for reading: yes", "=> muxaphon can use this card"}, {"\"usable\": true"}},
      {"config only for its owner, which the driver service reads",
       [](Machine& t) { t.Grant("config", 0, 0, 0600); }, &kMember, 1,
       {"config: Permission denied", "root:root 0600"},
       {"\"usable\": false"}},
      {"resource0 not granted", [](Machine& t) { t.Grant("resource0", 0, 0, 0600); }, &kMember, 1,
       {"open for reading: yes", "map: no", "resource0: Permission denied"}, {"\"ok\": true"}},
      {"memory decoding off in the command register, as firmware may leave an unused card",
       [](Machine& t) {
         // Bit 1, memory decoding, is clear and only bit 2 is set. The command register is the two
         // bytes at offset 4 of the config space, which is where the write below puts it.
         const std::uint16_t command = 0x0004;  // bus master only
         // Opened without O_TRUNC so that the rest of the config space, ids included, stays as it
         // was. WriteFile would cut the file down to the two bytes.
         const int fd = ::open(t.CardFile("config").c_str(), O_WRONLY);
         ASSERT_EQ(::pwrite(fd, &command, 2, 4), 2);
         ::close(fd);
       },
       &kRoot, 1,
       {"memory space decoding is off in the command register (bit 1)", "/resource0 reaches nothing",
        "as root: echo 1 > ", "/0000:01:08.0/enable", "=> muxaphon cannot use this card"},
       {"\"usable\": false"}},
      {"a second region whose file the group may not open, as the program opens every region",
       [](Machine& t) {
         // Each line gives the start, the end and the flags of a region, and its position gives
         // the number of the resource file. The second runs from 0xe0100000 to 0xe0100fff, 4096
         // bytes, the size written to resource1 below.
         t.Write(std::string(kCard) + "/resource",
                 "0x00000000e0000000 0x00000000e0000fff 0x0000000000042208\n"
                 "0x00000000e0100000 0x00000000e0100fff 0x0000000000040200\n");
         t.Write(std::string(kCard) + "/resource1", std::string(4096, '\0'));
         // Has to follow the write, since Grant works on an existing file. Regions of the card now
         // differ in rights: resource0 stays open to the group and resource1 does not.
         t.Grant("resource1", 0, 0, 0600);
       },
       &kMember, 1, {"resource1: Permission denied", "=> muxaphon cannot use this card"}, {"\"usable\": false"}},
      {"the UIO node not granted: a note, muxaphon switches without interrupts",
       [](Machine& t) {
         ASSERT_EQ(::chown(t.Path("dev/uio0").c_str(), 0, 0), 0);
         ASSERT_EQ(::chmod(t.Path("dev/uio0").c_str(), 0600), 0);
       },
       &kMember, 0,
       {"dev/uio0: Permission denied", "interrupts through the card access layer need it",
        "=> muxaphon can use this card"},
       {}},
      {"the UIO node 0600 in the card's group: the group gets no access, not read access",
       [](Machine& t) {
         // The group matches but the middle digit of 0600 is 0, so the report has to say "no
         // access". It must take the group's digit and not the owner's 6.
         ASSERT_EQ(::chown(t.Path("dev/uio0").c_str(), 0, kCardGid), 0);
         ASSERT_EQ(::chmod(t.Path("dev/uio0").c_str(), 0600), 0);
       },
       &kMember, 0,
       {"dev/uio0: Permission denied; you are in group " + kGroup + ", but its mode 0600 gives the group no access",
        "=> muxaphon can use this card"},
       {}},
      {"config only readable for a user with the UIO node: a note, as the unmask after each interrupt writes it",
       [](Machine& t) { t.Grant("config", 0, 0, 0644); }, &kMember, 0,
       {"config: Permission denied", "need it for writing, to unmask the line after each interrupt",
        "=> muxaphon can use this card"},
       {}},
      {"bttv bound under strict I/O memory", [](Machine& t) { t.BindDriver("bttv", true); }, &kRoot, 1,
       {"kernel driver: bttv", "the kernel driver bttv has claimed the card", "strict I/O memory",
        "sudo modprobe -r bttv", "iomem=relaxed", "may set the pins again when a TV program opens the card"},
       {"\"state\": \"bound\"", "\"name\": \"bttv\"", "\"usable\": false"}},
      {"bttv bound, kernel booted with iomem=relaxed",
       [](Machine& t) {
         t.BindDriver("bttv", true);
         // The kernel config still says strict; the command line overrides it. The same bound
         // driver that blocks the card in the case above then becomes a note, and the exit status
         // goes from 1 to 0.
         t.Write("proc/cmdline", "ro quiet iomem=relaxed\n");
       },
       &kRoot, 0,
       {"strict I/O memory: no (iomem=relaxed", "note: the kernel driver bttv is bound to the card",
        "may set the pins again", "=> muxaphon can use this card"},
       {"\"iomem_relaxed\": true"}},
      {"bttv bound, kernel config unreadable",
       [](Machine& t) {
         t.BindDriver("bttv", true);
         // Without the config the check cannot tell whether a bound driver blocks the mapping. It
         // reports the doubt with its reason and keeps the exit status at 0.
         fs::remove(t.Path("boot/config-6.1.0-test"));
       },
       &kRoot, 0,
       {"strict I/O memory: unknown", "not found out: whether the kernel has strict I/O memory",
        "config-6.1.0-test: No such file or directory", "a kernel with strict I/O memory refuses",
        "sudo modprobe -r bttv"},
       {"\"state\": \"unknown\""}},
      {"bttv bound, the kernel config only in /proc/config.gz",
       [](Machine& t) {
         t.BindDriver("bttv", true);
         // Moved and not copied, so that the compressed file is the only source left. gzip then
         // replaces proc/config with proc/config.gz; the expected result depends on whether the
         // check was built to read gzip.
         fs::rename(t.Path("boot/config-6.1.0-test"), t.Path("proc/config"));
         ASSERT_EQ(std::system(("gzip -9n " + t.Path("proc/config")).c_str()), 0);
       },
       &kRoot, MUXAPHON_CHECK_READS_GZIP ? 1 : 0,
       {MUXAPHON_CHECK_READS_GZIP ? "strict I/O memory: yes (kernel config " : "strict I/O memory: unknown",
        MUXAPHON_CHECK_READS_GZIP ? "/proc/config.gz)" : "cannot read compressed files"},
       {}},
      {"uio_pci_generic bound", [](Machine& t) { t.BindDriver("uio_pci_generic", true); }, &kRoot, 0,
       {"kernel driver: uio_pci_generic", "=> muxaphon can use this card"}, {}},
      {"a driver link pointing nowhere", [](Machine& t) { t.BindDriver("gone", false); }, &kRoot, 0,
       {"kernel driver: a link pointing nowhere (../../drivers/gone)",
        "not found out: whether a kernel driver is bound", "points nowhere"},
       {"\"state\": \"dangling\"", "\"link\": \"../../drivers/gone\""}},
      {"lockdown integrity",
       [](Machine& t) { t.Write("sys/kernel/security/lockdown", "none [integrity] confidentiality\n"); },
       &kRoot, 1, {"kernel lockdown: integrity", "the kernel is in lockdown (integrity)", "root's too", "boot without it"},
       {"\"word\": \"integrity\"", "\"usable\": false"}},
      {"a lockdown file with unknown words",
       [](Machine& t) { t.Write("sys/kernel/security/lockdown", "none integrity [frobnicate] \xff\n"); },
       &kRoot, 0, {"kernel lockdown: unknown [frobnicate]", "not found out: the kernel's lockdown"},
       {"\"state\": \"unknown\"", "\"word\": \"frobnicate\""}},
      {"no lockdown in the kernel", [](Machine& t) { fs::remove(t.Path("sys/kernel/security/lockdown")); },
       &kRoot, 0, {"kernel lockdown: not in this kernel"}, {}},
      {"a POSIX lock on the card's lock file",
       [](Machine& t) {
         // No fdinfo is needed for a POSIX lock, as its line carries the pid. The range "0 EOF"
         // covers byte 0, so it counts as the card's lock.
         t.Write("proc/locks", "1: POSIX  ADVISORY  WRITE 4321 " + t.FileId() + " 0 EOF\n");
         t.Write("proc/4321/comm", "tvtime\n");
       },
       &kOutsider, 1, {"held by: pid 4321 (tvtime)", "another program holds the card: pid 4321 (tvtime)"},
       {"\"pid\": 4321", "\"program\": \"tvtime\"", "\"held\": \"yes\""}},
      {"an OFD lock without a pid, named by a process's fdinfo",
       [](Machine& t) {
         // The kernel lists an open file description lock with pid -1, because it belongs to an
         // open file and not to a process. The holder has to be sought in the fdinfo files
         // instead.
         t.Write("proc/locks", "1: OFDLCK ADVISORY  WRITE -1 " + t.FileId() + " 0 0\n");
         // A process without a lock line, which the search must pass over before it comes to the
         // real holder, 777.
         t.Write("proc/12/fdinfo/3", "pos:\t0\nflags:\t02\nmnt_id:\t1\n");
         t.Write("proc/777/fdinfo/5",
                 "pos:\t0\nflags:\t02\nlock:\t1: OFDLCK ADVISORY  WRITE -1 " + t.FileId() + " 0 0\n");
         t.Write("proc/777/comm", "muxaphon\n");
       },
       &kRoot, 1, {"held by: pid 777 (muxaphon)"}, {"\"pid\": 777", "\"kind\": \"OFDLCK\""}},
      {"an OFD lock that no fdinfo names",
       [](Machine& t) { t.Write("proc/locks", "1: OFDLCK ADVISORY  WRITE -1 " + t.FileId() + " 0 0\n"); },
       &kRoot, 1, {"held by: a process this check could not name", "shows it without a pid"}, {"\"pid\": null"}},
      {"lock lines of other forms, a waiter, and a flock",
       [](Machine& t) {
         // The first two lines have unknown forms and are counted. The next is a waiter, marked by
         // the arrow, and holds nothing; the FLOCK line does not conflict with the card's lock.
         // The last has a 9 added to the inode, so 131 becomes 1319: another file, which a
         // comparison of prefixes would take for the card's.
         t.Write("proc/locks", "garbage here\n1: POSIX ADVISORY\n2: -> POSIX  ADVISORY  WRITE 66 " + t.FileId() +
                                   " 0 EOF\n3: FLOCK  ADVISORY  WRITE 88 " + t.FileId() +
                                   " 0 EOF\n4: POSIX  ADVISORY  WRITE 99 " + t.FileId() + "9 0 EOF\n");
       },
       &kOutsider, 1,
       {"held by: nobody", "2 lines of ", "in a form this check does not know",
        "pid 88 holds a FLOCK lock", "does not wait for it"},
       {"\"blocks\": false"}},
      {"locks beside the card's byte of the lock file: not the card's lock",
       [](Machine& t) {
         // The ranges 5 to 9, 1 to the end, and 3 alone all leave out byte 0. They also bring out
         // the three ways the report words a range: "bytes 5-9", "bytes 1 to the end" and "byte
         // 3".
         t.Write("proc/locks", "1: POSIX  ADVISORY  WRITE 99 " + t.LockFileId() + " 5 9\n2: OFDLCK ADVISORY  READ  -1 " +
                                   t.LockFileId() + " 1 EOF\n3: POSIX  ADVISORY  READ  77 " + t.LockFileId() + " 3 3\n");
       },
       &kRoot, 0,
       {"held by: nobody", "pid 99 holds a POSIX lock on bytes 5-9 of ",
        std::string(kCard) + "/" + kLockFile + ", not the card's lock on byte 0, which does not wait for it",
        "a process this check could not name holds an OFDLCK lock on bytes 1 to the end of ",
        "pid 77 holds a POSIX lock on byte 3 of "},
       {"\"blocks\": false"}},
      {"a read lock on the card's byte 0 holds the card too",
       [](Machine& t) { t.Write("proc/locks", "1: POSIX  ADVISORY  READ  55 " + t.LockFileId() + " 0 0\n"); },
       &kRoot, 1, {"held by: pid 55", "another program holds the card: pid 55"}, {"\"blocks\": true"}},
      {"a config.gz that inflates past the size limit",
       [](Machine& t) {
         fs::remove(t.Path("boot/config-6.1.0-test"));
         // 17,000,000 zero bytes exceed the limit of 16,777,216 while the compressed file stays
         // small, so the limit has to be applied to what comes out and not to the size of the
         // file.
         const std::string bomb = "head -c 17000000 /dev/zero | gzip -1n > " + t.Path("proc/config.gz");
         ASSERT_EQ(std::system(bomb.c_str()), 0);
       },
       &kRoot, 0,
       {"strict I/O memory: unknown", MUXAPHON_CHECK_READS_GZIP ? "proc/config.gz: inflates past the 16777216-byte limit"
                                                                : "cannot read compressed files"},
       {}},
      {"a reader's lock on config, which anyone may take, keeps nobody from the card",
       [](Machine& t) {
         // The id is that of config and not of resource0, so the lock is on another file than the
         // one that carries the card lock. The fdinfo below gives it a holder, and it still must
         // not count.
         t.Write("proc/locks", "1: OFDLCK ADVISORY  READ -1 " + t.FileId("config") + " 0 0\n");
         t.Write("proc/4321/fdinfo/3",
                 "pos:\t0\nflags:\t00\nlock:\t1: OFDLCK ADVISORY  READ -1 " + t.FileId("config") + " 0 0\n");
       },
       &kMember, 0, {"held by: nobody", "=> muxaphon can use this card"}, {"\"held\": \"no\""}},
      {"the lock list unreadable for a user who cannot open resource0",
       [](Machine& t) { fs::remove(t.Path("proc/locks")); },
       &kOutsider, 1,
       {"held by: unknown", "not found out: whether another process holds the card"}, {"\"held\": \"unknown\""}},
      {"resource0 a FIFO", [](Machine& t) {
         fs::remove(t.CardFile("resource0"));
         // Opening a FIFO for reading normally waits for a writer, and there is none here. The
         // check must see the file's type without hanging, and mode 0666 rules out missing rights
         // as the reason for the refusal.
         ASSERT_EQ(::mkfifo(t.CardFile("resource0").c_str(), 0666), 0);
       },
       &kRoot, 1, {"resource0: a FIFO, not a regular file"}, {}},
      {"config a link to a file outside the tree", [](Machine& t) {
         // The target is an exact copy of the config, so nothing but the link itself can be the
         // reason for the refusal.
         fs::copy_file(t.CardFile("config"), t.scratch() + "/config");
         fs::remove(t.CardFile("config"));
         fs::create_symlink(t.scratch() + "/config", t.CardFile("config"));
       },
       &kRoot, 1, {"config: a symbolic link, not a regular file; refused"}, {"\"usable\": false"}},
      {"the group file a link out of the tree, read as the driver service reads it",
       [](Machine& t) {
         // Here the refused file costs only the names of the group's members. Root needs no group
         // to open the card, so the exit status stays 0.
         WriteFile(t.scratch() + "/group", "root:x:0:\n" + kGroup + ":x:4242:nobody\n");
         fs::remove(t.Path("etc/group"));
         fs::create_symlink(t.scratch() + "/group", t.Path("etc/group"));
       },
       &kRoot, 0, {"the groups' members: ", "etc/group: a symbolic link, not a regular file; refused"}, {}},
      {"a registers' pattern", [](Machine& t) {
         const int fd = ::open(t.CardFile("resource0").c_str(), O_RDWR);
         const CARD_PROFILE& p = g_CardProfiles[1];  // Hauppauge BT878, Tuner
         // Pairs of register offset and value: the loop writes word[1], four bytes, at offset
         // word[0]. The report then names two cards because the pattern fits the Tuner input of
         // both profiles; the input format reads 0x40 in the text and 64 in the JSON.
         const std::uint32_t words[][2] = {{REG_INPUT_FORMAT, p.dwMuxTuner}, {REG_GPIO_DATA, p.dwGpioTuner},
                                           {REG_GPIO_OUT_ENABLE, p.dwGpioMask}};
         for (const auto& word : words) ASSERT_EQ(::pwrite(fd, &word[1], 4, word[0]), 4);
         ::close(fd);
       },
       &kRoot, 0,
       {"registers: input format 0x00000040, GPIO data 0x000000b8, GPIO output enable 0x0000006f",
        "pins show: Hauppauge BT848: Tuner; Hauppauge BT878: Tuner;"},
       {"\"input_format\": 64", "\"pins\": \"Hauppauge BT848: Tuner; Hauppauge BT878: Tuner;"}},
      {"subsystem ids from the files, a missing passwd entry",
       [](Machine& t) {
         t.Write(std::string(kCard) + "/subsystem_vendor", "0x0070\n");
         t.Write(std::string(kCard) + "/subsystem_device", "0x13eb\n");
         // Leaves out the entry for uid 65534. The user is then shown as "?" in the text and as
         // null in the JSON, and the check goes on.
         t.Write("etc/passwd", "root:x:0:0::/root:/bin/sh\n");
       },
       &kOutsider, 1, {"subsystem 0x0070:0x13eb", "user: ? (uid 65534)", "the name of uid 65534"},
       {"\"subsystem_vendor\": \"0x0070\"", "\"name\": null"}},
      {"no Bt848-family card", [](Machine& t) { t.Write(std::string(kCard) + "/vendor", "0x8086\n"); },
       &kRoot, 1, {"no Bt848-family card under"}, {"\"cards\": []"}},
      {"an unrelated device whose vendor file is a FIFO",
       [](Machine& t) {
         fs::create_directories(t.Path("sys/bus/pci/devices/0000:00:02.0"));
         // The scan reads the vendor of other devices as well. One that cannot be read is passed
         // over with a note, and the card behind it must still be found.
         ASSERT_EQ(::mkfifo(t.Path("sys/bus/pci/devices/0000:00:02.0/vendor").c_str(), 0666), 0);
       },
       &kRoot, 0, {"passed over", "0000:00:02.0/vendor: a FIFO, not a regular file", "=> muxaphon can use this card"},
       {}},
  };
  // clang-format on
  for (const Case& c : cases) {
    // Adds the case's name to any failure below, which would otherwise show only the line in this
    // shared loop.
    SCOPED_TRACE(c.name);
    // A new tree for each case, so a fault staged in one cannot reach the next.
    Machine machine;
    ASSERT_NO_FATAL_FAILURE(machine.Make());
    // An ASSERT inside a stage function only leaves that function. This macro ends the test then,
    // so the check does not run on a half-staged tree.
    ASSERT_NO_FATAL_FAILURE(c.stage(machine));
    ProgramResult text = machine.Check(*c.who);
    ASSERT_NE(text.exitCode, 137) << "hung";
    EXPECT_EQ(text.exitCode, c.exitCode) << text.out << text.err;
    for (const std::string& says : c.text)
      EXPECT_NE(text.out.find(says), std::string::npos) << says << "\n" << text.out;
    // A second run on the same tree: both forms of the report must come to the same exit status.
    ProgramResult json = machine.Check(*c.who, {"--json"});
    EXPECT_EQ(json.exitCode, c.exitCode) << json.out << json.err;
    EXPECT_TRUE(JsonCheck::Valid(json.out)) << json.out;
    for (const std::string& says : c.json)
      EXPECT_NE(json.out.find(says), std::string::npos) << says << "\n" << json.out;
  }
}

// The program opens the first card of each chip only: a held first Bt878 is not made up for by
// a free second one, while a free Bt848 is used whatever the Bt878 does.
TEST_F(CheckToolTest, OnlyTheFirstCardOfEachChipCountsAsTheProgramProbesNoOther) {
  // Both rows lock the first card, a BT 878, and differ only in the chip of the second, which
  // decides whether a usable card is left.
  struct Row {
    std::vector<std::string> chips;
    int exitCode;
    std::vector<std::string> says;
  };
  // clang-format off
  const Row rows[] = {
      {{"878", "878"}, 1, {"muxaphon opens only the first BT 878 it finds, so never this one",
                           "=> muxaphon could use this card, but does not try it",
                           "muxaphon cannot use a card as this user."}},
      {{"878", "848"}, 0, {"0000:01:09.0  BT 848", "muxaphon can use a card as this user."}},
  };
  // clang-format on
  for (const Row& row : rows) {
    Machine m;
    ASSERT_NO_FATAL_FAILURE(m.Make(row.chips));
    // FileId without arguments means resource0 of the first card, so the second card stays free in
    // both rows.
    m.Write("proc/locks", "1: POSIX  ADVISORY  WRITE 4321 " + m.FileId() + " 0 EOF\n");
    ProgramResult run = m.Check(kRoot);
    EXPECT_EQ(run.exitCode, row.exitCode) << run.out;
    EXPECT_NE(run.out.find("another program holds the card: pid 4321"), std::string::npos) << run.out;
    for (const std::string& says : row.says)
      EXPECT_NE(run.out.find(says), std::string::npos) << says << "\n" << run.out;
    ProgramResult json = m.Check(kRoot, {"--json"});
    EXPECT_TRUE(JsonCheck::Valid(json.out)) << json.out;
    // With two BT 878 cards the second must be marked as not probed, although it is free.
    EXPECT_NE(json.out.find(row.exitCode == 0 ? "\"probed\": true" : "\"probed\": false"), std::string::npos);
  }
}

// A card held for real: this process takes the card lock on the virtual card's lock file as the
// driver service takes it, and the check, reading the machine's own /proc mounted in the tree
// through the confined reader, names it.
TEST_F(CheckToolTest, ARealHolderOfTheCardLockIsNamedByPidAndProgram) {
  Machine m;
  ASSERT_NO_FATAL_FAILURE(m.Make());
  m.UseRealProc();
  // The lock belongs to this process and the check runs in a child of it, so the check meets it as
  // another process's lock, listed by the kernel itself and not by a staged file.
  CardLock lock(m.CardFile(kLockFile));
  ASSERT_TRUE(lock.held());

  ProgramResult held = m.Check(kRoot);
  // RunCheck's child ends with 125 where it may not make its own mounts, as in some containers.
  // That says nothing about the check, so the test is skipped and not failed.
  if (held.exitCode == 125) GTEST_SKIP() << "no mount namespace for the check here";
  EXPECT_EQ(held.exitCode, 1) << held.out;
  // Matched only up to the opening bracket, because the name of the test program is not fixed
  // here.
  EXPECT_NE(held.out.find("held by: pid " + std::to_string(::getpid()) + " ("), std::string::npos) << held.out;

  // The same tree is checked again after the release, which shows that the lock alone made the
  // difference between status 1 and 0.
  lock.Release();
  ProgramResult freed = m.Check(kRoot);
  EXPECT_EQ(freed.exitCode, 0) << freed.out;
  EXPECT_NE(freed.out.find("held by: nobody"), std::string::npos) << freed.out;
}

// Under MUXAPHON_SYSROOT every file the check reads is read inside the tree, as the driver service
// reads the card's: a file that is a link out of it (absolute, or through "..") is refused, and a
// directory that is one leads nowhere outside, so nothing of the outside file reaches the report.
TEST_F(CheckToolTest, NoFileOutsideTheTreeReachesTheReport) {
  struct Row {
    const char* name;
    std::function<void(Machine&)> stage;
    const Identity* who;
    int exitCode;
    std::vector<std::string> said;     // in the text report
    // Words that occur only in the outside file, or that the report would print only after reading
    // it. Finding one means that a link was followed.
    std::vector<std::string> notSaid;  // in neither report
  };
  // A complete lock line but for the file id, with a pid used in no other staged file. If the list
  // were read, the card would count as held and the status would be 1.
  const std::string outsideLock = "1: POSIX  ADVISORY  WRITE 31337 ";
  const std::vector<Row> rows = {
      {"the lock list",
       [&](Machine& t) { t.LinkOut("proc/locks", outsideLock + t.LockFileId() + " 0 EOF\n"); },
       &kRoot,
       0,
       {"held by: nobody"},
       {"31337"}},
      {"a holder's program name",
       [](Machine& t) {
         t.Write("proc/locks", "1: POSIX  ADVISORY  WRITE 4321 " + t.LockFileId() + " 0 EOF\n");
         // The lock list itself is real, so the pid is reported. The expected text has a line
         // break right after 4321, where a name in brackets would stand if the outside file had
         // been read.
         t.LinkOut("proc/4321/comm", "outsider\n", true);
       },
       &kRoot,
       1,
       {"held by: pid 4321\n"},
       {"outsider"}},
      {"the whole proc directory",
       [&](Machine& t) {
         // LinkOut serves here to write the outside lock list. The link it leaves in the tree goes
         // with the whole proc directory, which is then replaced by a single link, so the way out
         // is a directory and not the file.
         t.LinkOut("proc/locks", outsideLock + t.LockFileId() + " 0 EOF\n");
         WriteFile(t.Outside("proc/31337/comm"), "outsider\n");
         fs::remove_all(t.Path("proc"));
         fs::create_directory_symlink(t.Outside("proc"), t.Path("proc"));
       },
       &kRoot,
       0,
       {"held by: nobody"},
       {"31337", "outsider"}},
      {"the kernel command line",
       [](Machine& t) {
         // A bound driver makes the command line matter. The status would be 0 with iomem=relaxed
         // read as well, so it is the texts that must not appear that tell the two apart.
         t.BindDriver("bttv", true);
         t.LinkOut("proc/cmdline", "ro iomem=relaxed\n");
       },
       &kRoot,
       0,
       {"proc/cmdline: a symbolic link, not a regular file; refused"},
       {"iomem=relaxed on the kernel command line", "\"iomem_relaxed\": true"}},
      {"the kernel release",
       [](Machine& t) {
         t.LinkOut("proc/sys/kernel/osrelease", "9.9.9-outside\n");
         // The config named by the outside release does exist inside the tree. Had the release
         // been read, the answer would be "yes" and not "unknown".
         t.Write("boot/config-9.9.9-outside", "CONFIG_STRICT_DEVMEM=y\nCONFIG_IO_STRICT_DEVMEM=y\n");
       },
       &kRoot,
       0,
       {"strict I/O memory: unknown"},
       {"9.9.9-outside"}},
      {"the kernel config in boot",
       [](Machine& t) {
         t.LinkOut("boot/config-6.1.0-test", "CONFIG_STRICT_DEVMEM=y\n# CONFIG_IO_STRICT_DEVMEM is not set\n", true);
       },
       &kRoot,
       0,
       {"strict I/O memory: unknown", "boot/config-6.1.0-test: a symbolic link, not a regular file; refused"},
       {"strict I/O memory: no"}},
      {"the kernel config in proc/config.gz",
       [](Machine& t) {
         fs::remove(t.Path("boot/config-6.1.0-test"));
         WriteFile(t.Outside("proc/config"), "CONFIG_STRICT_DEVMEM=y\nCONFIG_IO_STRICT_DEVMEM=y\n");
         // gzip leaves only config.gz outside the tree, and the link is made to that. "(kernel
         // config " appears in the report only when a config was really read, so it must be
         // absent.
         ASSERT_EQ(std::system(("gzip -9n " + t.Outside("proc/config")).c_str()), 0);
         fs::create_symlink(t.Outside("proc/config.gz"), t.Path("proc/config.gz"));
       },
       &kRoot,
       0,
       {"strict I/O memory: unknown", MUXAPHON_CHECK_READS_GZIP ? "proc/config.gz: a symbolic link, not a regular file"
                                                                : "cannot read compressed files"},
       {"(kernel config "}},
      {"the passwd file",
       [](Machine& t) {
         // Gives uid 65534 another name than Make does. Seeing mallory would show that the outside
         // file was used, while "?" shows that no entry was found.
         t.LinkOut("etc/passwd", "root:x:0:0::/root:/bin/sh\nmallory:x:65534:65534::/:/bin/sh\n", true);
       },
       &kOutsider,
       1,
       {"user: ? (uid 65534)", "etc/passwd has none"},
       {"mallory"}},
      {"the driver link",
       [](Machine& t) {
         // The target directory really exists, so an ordinary lookup would find bttv bound. Seen
         // from within the tree, the same link points nowhere.
         fs::create_directories(t.Outside("drivers/bttv"));
         fs::create_directory_symlink(t.Outside("drivers/bttv"), t.CardFile("driver"));
       },
       &kRoot,
       0,
       {"kernel driver: a link pointing nowhere", "points nowhere"},
       {"has claimed the card"}},
      {"the interrupt device node",
       [](Machine& t) {
         fs::create_directories(t.Outside("dev"));
         // A FIFO gives the target a type of its own: "(a FIFO)" in the report would mean that the
         // link was followed, "(a symbolic link)" that it was not.
         ASSERT_EQ(::mkfifo(t.Outside("dev/uio0").c_str(), 0666), 0);
         fs::remove(t.Path("dev/uio0"));
         fs::create_symlink(t.Outside("dev/uio0"), t.Path("dev/uio0"));
       },
       &kRoot,
       0,
       {"dev/uio0 (a symbolic link)", "not an interrupt device"},
       {"(a FIFO)"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Machine m;
    ASSERT_NO_FATAL_FAILURE(m.Make());
    ASSERT_NO_FATAL_FAILURE(row.stage(m));
    ProgramResult text = m.Check(*row.who);
    // Both reports are produced before anything is compared, because the forbidden words are
    // sought in each of them.
    ProgramResult json = m.Check(*row.who, {"--json"});
    EXPECT_EQ(text.exitCode, row.exitCode) << text.out << text.err;
    EXPECT_EQ(json.exitCode, row.exitCode) << json.out << json.err;
    EXPECT_TRUE(JsonCheck::Valid(json.out)) << json.out;
    for (const std::string& says : row.said)
      EXPECT_NE(text.out.find(says), std::string::npos) << says << "\n" << text.out;
    for (const std::string& never : row.notSaid) {
      EXPECT_EQ(text.out.find(never), std::string::npos) << never << "\n" << text.out;
      EXPECT_EQ(json.out.find(never), std::string::npos) << never << "\n" << json.out;
    }
  }
}

// A name from the system cannot write to the terminal of whoever reads the text report: every
// byte that does not print is shown as \xNN, printable UTF-8 stays; the JSON keeps the names.
TEST_F(CheckToolTest, NamesWithControlBytesAreEscapedInTheTextReport) {
  Machine m;
  ASSERT_NO_FATAL_FAILURE(m.Make());
  m.Write("proc/locks", "1: POSIX  ADVISORY  WRITE 4321 " + m.LockFileId() + " 0 EOF\n");
  // Holds escape sequences, a bell, a line break followed by what looks like a report line, the
  // two-byte control character \xc2\x9b, the invalid byte \xff, and a printable two-byte letter
  // that must stay. The literal is split before "en" because a hex escape takes in all hex digits
  // that follow, so the e would become part of \x9f.
  m.Write("proc/4321/comm",
          "tv\x1b]0;owned\x07\x1b[2J\nfake: line\xc2\x9b\xff Schlie\xc3\x9f"
          "en\n");
  // Renames the outsider's primary group, 65534, so that the name with the escape in it is printed
  // in the user line.
  m.Write("etc/group", "root:x:0:\n" + kGroup + ":x:4242:\nno\x1b[5mgroup:x:65534:\n");
  fs::create_symlink("../../drivers/\x1b[31mgone", m.CardFile("driver"));
  fs::create_directories(m.Path("sys/bus/pci/devices/evil\x1b[8m"));

  ProgramResult text = m.Check(kOutsider);
  EXPECT_EQ(text.exitCode, 1) << text.out << text.err;
  // None of these may appear as they are. The last one checks that a line break inside a name
  // cannot start a line of its own in the report.
  for (const char* raw : {"\x1b", "\x07", "\xc2\x9b", "\xff", "\nfake: line"}) {
    EXPECT_EQ(text.out.find(raw), std::string::npos) << "raw byte in the report\n" << text.out;
  }
  // The doubled backslashes stand for the visible characters: the report must show \x1b as four
  // printable characters, and the line break as \x0a.
  for (const std::string& shown :
       {std::string("held by: pid 4321 (tv\\x1b]0;owned\\x07\\x1b[2J\\x0afake: line\\xc2\\x9b\\xff Schlie\xc3\x9f"
                    "en)"),
        std::string("another program holds the card: pid 4321 (tv\\x1b]0;owned"),
        std::string("groups: no\\x1b[5mgroup"), std::string("a link pointing nowhere (../../drivers/\\x1b[31mgone)"),
        std::string("points nowhere (../../drivers/\\x1b[31mgone)"),
        std::string("devices/evil\\x1b[8m: not a PCI device name")}) {
    EXPECT_NE(text.out.find(shown), std::string::npos) << shown << "\n" << text.out;
  }

  ProgramResult json = m.Check(kOutsider, {"--json"});
  EXPECT_TRUE(JsonCheck::Valid(json.out)) << json.out;
  EXPECT_NE(json.out.find(R"("program": "tv\u001b]0;owned\u0007\u001b[2J\nfake: line)"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find(R"("link": "../../drivers/\u001b[31mgone")"), std::string::npos) << json.out;
}

TEST_F(CheckToolTest, UsageHelpAndVersion) {
  Machine m;
  ASSERT_NO_FATAL_FAILURE(m.Make());
  ProgramResult help = m.Check(kRoot, {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("Usage: muxaphon-check [--json]"), std::string::npos) << help.out;
  ProgramResult version = m.Check(kRoot, {"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out, std::string("muxaphon-check ") + MUXAPHON_VERSION + "\n");
  // A word without dashes and a lone dash are refused like an unknown option. Status 2 keeps a
  // wrong call apart from 1, a card that cannot be used, and the message goes to the error output.
  for (const char* bad : {"--frobnicate", "json", "-"}) {
    ProgramResult run = m.Check(kRoot, {bad});
    EXPECT_EQ(run.exitCode, 2) << bad;
    EXPECT_NE(run.err.find("unknown argument"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace mx::testing
