// SPDX-License-Identifier: MIT
// The parts of muxaphon-check that read what the system writes: lock lines, group files,
// lockdown, the kernel command line and config, and the text and JSON it writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "check_kernel.h"
#include "check_locks.h"
#include "check_output.h"
#include "driver/accounts.h"
#include "driver/sysfs_file.h"
#include "json_check.h"
#include "printable_text.h"
#include "temp_tree.h"

namespace mx::testing {
namespace {

// TEXT as the JSON report writes a name from the system (here the root's), quotes included.
std::string JsonOfName(const std::string& text) {
  // The name is put in as the root and its JSON form is cut out of the whole report, so the rows
  // test the escaping through ReportJson itself. The slice runs from behind the "root" key to the
  // comma before the "user" member.
  mx::check::Report report;
  report.root = text;
  const std::string json = mx::check::ReportJson(report, "1");
  EXPECT_TRUE(JsonCheck::Valid(json)) << json;
  // The line feed and the two spaces tie the search to a member of the outermost object. They
  // cannot turn up inside a written string, where a line feed is escaped.
  const std::string key = "\n  \"root\": ";
  const std::size_t at = json.find(key);
  // When the key was not found, AT is npos and this search gives npos as well, so the one test
  // below covers both failures.
  const std::size_t end = json.find(",\n  \"user\": {", at);
  if (at == std::string::npos || end == std::string::npos) {
    ADD_FAILURE() << json;
    // An empty result matches no row, since even the empty name is written with its two quotes.
    return "";
  }
  return json.substr(at + key.size(), end - at - key.size());
}

// Bytes that are not UTF-8 are replaced by U+FFFD, one for each byte that cannot start or go on
// with a sequence and one for a sequence cut short; printable UTF-8 stays as it is.
TEST(CheckJson, StringsAreEscapedAndAlwaysValidUtf8) {
  struct Row {
    std::string text;
    std::string json;
  };
  // Some literals are split in two because a hex escape takes in every hex digit that follows: the
  // "e" of "en" would otherwise become part of \x9f. Texts holding a zero byte are built with
  // their length, as they would end at that byte otherwise.
  const Row rows[] = {
      {"plain", "\"plain\""},
      {"", "\"\""},
      {"say \"hi\" \\ there", R"("say \"hi\" \\ there")"},
      {"a\nb\tc\rd\be\ff", R"("a\nb\tc\rd\be\ff")"},
      {std::string("\x01\x1f\x7f", 3), "\"\\u0001\\u001f\x7f\""},  // DEL needs no escape in JSON
      {std::string("nul\0byte", 8), R"("nul\u0000byte")"},
      {"Schlie\xc3\x9f"
       "en \xe2\x82\xac \xf0\x9f\x93\xba \xc2\x9b",
       "\"Schlie\xc3\x9f"
       "en \xe2\x82\xac \xf0\x9f\x93\xba \xc2\x9b\""},
      {"\xff", "\"\xef\xbf\xbd\""},
      {"cut \xc3", "\"cut \xef\xbf\xbd\""},
      {"\xe2\x82"
       "A \xf0\x9f\x93",
       "\"\xef\xbf\xbd"
       "A \xef\xbf\xbd\""},                                                          // sequences cut short
      {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},                                  // overlong "/"
      {"\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},                  // a surrogate
      {"\xf4\x90\x80\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},  // past U+10FFFF
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.json);
    EXPECT_EQ(JsonOfName(row.text), row.json);
  }
}

// The same kinds of bytes as in the JSON test, but shown for a reader: a byte that does not fit
// UTF-8 becomes its own hex form instead of U+FFFD, so \xff can still be recognised. The control
// character \xc2\x9b, which JSON keeps, is shown here as two hex forms, while the no-break space
// \xc2\xa0 stays.
TEST(CheckText, BytesThatDoNotPrintAreShownAsHexAndPrintableUtf8Stays) {
  struct Row {
    std::string text;
    std::string shown;
    // Only the line feed is treated differently: "a\nb\tc" keeps its line break here, but the tab
    // is still shown as \x09.
    std::string shownKeepingLineFeeds;
  };
  // A backslash in the text is not doubled, as the last row shows, so a literal "\x1b" comes out
  // looking like an escaped byte.
  const Row rows[] = {
      {"plain /sys/bus/pci", "plain /sys/bus/pci", "plain /sys/bus/pci"},
      {"", "", ""},
      {"\x1b[2J\x1b]0;title\x07", R"(\x1b[2J\x1b]0;title\x07)", R"(\x1b[2J\x1b]0;title\x07)"},
      {"a\nb\tc\rd", R"(a\x0ab\x09c\x0dd)", "a\nb\\x09c\\x0dd"},
      {std::string("nul\0byte\x7f", 9), R"(nul\x00byte\x7f)", R"(nul\x00byte\x7f)"},
      {"Schlie\xc3\x9f"
       "en \xe2\x82\xac \xf0\x9f\x93\xba \xc2\xa0",
       "Schlie\xc3\x9f"
       "en \xe2\x82\xac \xf0\x9f\x93\xba \xc2\xa0",
       "Schlie\xc3\x9f"
       "en \xe2\x82\xac \xf0\x9f\x93\xba \xc2\xa0"},
      {"\xc2\x9b"
       "31m \xc2\x80",
       R"(\xc2\x9b31m \xc2\x80)", R"(\xc2\x9b31m \xc2\x80)"},  // C1 controls
      {"\xff cut \xc3", R"(\xff cut \xc3)", R"(\xff cut \xc3)"},
      {"\xc0\xaf \xed\xa0\x80", R"(\xc0\xaf \xed\xa0\x80)", R"(\xc0\xaf \xed\xa0\x80)"},  // overlong, surrogate
      {"back\\slash \\x1b", R"(back\slash \x1b)", R"(back\slash \x1b)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.shown);
    EXPECT_EQ(mx::check::Printable(row.text), row.shown);
    EXPECT_EQ(mx::check::Printable(row.text, true), row.shownKeepingLineFeeds);
  }
}

// The tests' validator itself refuses what is not JSON.
TEST(CheckJson, TheValidatorRefusesWhatIsNotJson) {
  // The other JSON tests lean on JsonCheck::Valid, and a validator that accepted everything would
  // let them pass. These rows cover an unclosed object, missing and surplus commas or colons, raw
  // control bytes, unknown escapes, bad UTF-8, text after the value and malformed numbers.
  for (const char* bad : {"{", "{\"a\" 1}", "[1,]", "\"\x01\"", "\"\\x\"", "01", "{} {}", "\"\xff\"", "-", "1.", "1e",
                          ".5", "+1", "-01"}) {
    EXPECT_FALSE(JsonCheck::Valid(bad)) << bad;
  }
  // The near neighbours of the refused numbers: -0 is valid where -01 is not, and an exponent is
  // fine once it has digits.
  for (const char* good : {"-0", "10", "1.5e+3", "0.25E-2", "[ ]", "{\"a\": [1, {}]}"}) {
    EXPECT_TRUE(JsonCheck::Valid(good)) << good;
  }
}

// A report with every field there, and a card without any of the optional ones.
mx::check::Report FullReport() {
  using namespace mx::check;
  Report report;
  report.root = "/tmp/card";
  // 4294967294 is 2^32 - 2, which would come out as -2 if the uid went through a signed 32-bit
  // number.
  report.uid = 4294967294;
  report.user = "alice";
  report.groups = {"alice", "muxaphon"};
  report.cardGroup = "muxaphon";
  report.lockdown.state = Lockdown::Unknown;
  report.lockdown.word = "strict";
  report.ioMemory.strict = Tristate::No;
  report.ioMemory.relaxedOnCommandLine = true;
  report.ioMemory.configSource = "/boot/config-6.1";
  CardReport card;
  card.address = "0000:01:08.0";
  card.chip = "BT 878";
  // Ids are written with four hex digits, so 0x36e must appear as "0x036e", and the subsystem
  // vendor 0x70 below as "0x0070".
  card.vendor = 0x109e, card.device = 0x36e;
  card.subsystemVendor = 0x70, card.subsystemDevice = 0x13eb;
  card.driver = {DriverBinding::State::Dangling, "bttv", "../../drivers/bttv", ""};
  // The mode is an octal number here and a string of octal digits in the report. This file is ok
  // and gets no "reason" there, while resource0 is not ok and gets one.
  card.config = {"/sys/config", true, "a regular file", 0644, "root", "root", true, ""};
  card.resource0 = {"/sys/resource0", true, "a regular file", 0600, "root", "root", false, "no right to open it"};
  card.held = Tristate::Yes;
  // The second holder has pid 0 and no program name, and both must be written as null. The last
  // two values are the first and last byte of the lock's range; the report leaves them out.
  card.holders = {{4321, "tvtime", "OFDLCK", true, 0, 0}, {0, "", "FLOCK", false, 0, std::nullopt}};
  card.uio = {"uio0", "/dev/uio0", "a character device"};
  // Registers are written as unsigned decimal numbers: 0xffffffff becomes 4294967295 and
  // 0x00c00001 becomes 12582913.
  card.registers = vcard::CardRegisters{0xffffffff, 0, 0x00c00001};
  card.pins = "models 1, 2";
  card.usable = false;
  card.problems = {"a problem"};
  card.warnings = {"a warning"};
  card.notes = {"a note", "another"};
  card.route = "registers";
  CardReport owned;  // a card on the V4L2 route, whose driver has no auto_mute
  owned.held = Tristate::No;
  owned.route = "v4l2";
  // autoMute is left unset, which the report writes as null, as it does for the sources Video1 and
  // Video2 that have no input on this card.
  owned.v4l2 = driver::V4l2Assessment{};
  owned.v4l2->node = {"video0", "/dev/video0", "BT878 video (MIRO PCTV"};
  owned.v4l2->identity = driver::V4l2CardIdentity{"bttv", "BT878 video (MIRO PCTV", "PCI:0000:01:09.0"};
  owned.v4l2->inputs = {{0, "Television", true}, {1, "S-Video", false}};
  report.cards = {card, CardReport{}, owned};
  // The middle card is built in place with its defaults, so its held state is set once it is in
  // the list. The expected document has "no" for it.
  report.cards[1].held = Tristate::No;
  report.usable = false;
  report.problems = {"no card"};
  return report;
}

// The document scripts read: every member, in this order, with its type.
TEST(CheckJson, TheReportHoldsEveryFieldInItsOrderAndType) {
  // The whole text is compared, indentation and closing line feed included, so a new, renamed or
  // moved member fails here. Two ways of saying that a value is lacking are fixed by it: members
  // such as "uio" and "registers" stay and are null, while a driver in state "none" has no "name"
  // or "link", and a file that does not exist has no "type", "mode", "owner" or "group".
  EXPECT_EQ(mx::check::ReportJson(FullReport(), "1.2.3"), R"({
  "program": "muxaphon-check",
  "version": "1.2.3",
  "root": "/tmp/card",
  "user": {
    "uid": 4294967294,
    "name": "alice",
    "groups": [
      "alice",
      "muxaphon"
    ]
  },
  "card_group": "muxaphon",
  "kernel": {
    "lockdown": {
      "state": "unknown",
      "word": "strict"
    },
    "strict_io_memory": {
      "state": "no",
      "iomem_relaxed": true,
      "config": "/boot/config-6.1"
    }
  },
  "cards": [
    {
      "address": "0000:01:08.0",
      "chip": "BT 878",
      "vendor": "0x109e",
      "device": "0x036e",
      "subsystem_vendor": "0x0070",
      "subsystem_device": "0x13eb",
      "driver": {
        "state": "dangling",
        "name": "bttv",
        "link": "../../drivers/bttv"
      },
      "config": {
        "path": "/sys/config",
        "exists": true,
        "type": "a regular file",
        "mode": "0644",
        "owner": "root",
        "group": "root",
        "ok": true
      },
      "resource0": {
        "path": "/sys/resource0",
        "exists": true,
        "type": "a regular file",
        "mode": "0600",
        "owner": "root",
        "group": "root",
        "ok": false,
        "reason": "no right to open it"
      },
      "held": "yes",
      "locks": [
        {
          "pid": 4321,
          "program": "tvtime",
          "kind": "OFDLCK",
          "blocks": true
        },
        {
          "pid": null,
          "program": null,
          "kind": "FLOCK",
          "blocks": false
        }
      ],
      "uio": {
        "entry": "uio0",
        "node": "/dev/uio0",
        "node_type": "a character device"
      },
      "registers": {
        "input_format": 4294967295,
        "gpio_data": 0,
        "gpio_output_enable": 12582913,
        "pins": "models 1, 2"
      },
      "route": "registers",
      "v4l2": null,
      "usable": false,
      "probed": true,
      "problems": [
        "a problem"
      ],
      "warnings": [
        "a warning"
      ],
      "notes": [
        "a note",
        "another"
      ],
      "unknown": []
    },
    {
      "address": "",
      "chip": "",
      "vendor": "0x0000",
      "device": "0x0000",
      "subsystem_vendor": null,
      "subsystem_device": null,
      "driver": {
        "state": "none"
      },
      "config": {
        "path": "",
        "exists": false,
        "ok": false,
        "reason": ""
      },
      "resource0": {
        "path": "",
        "exists": false,
        "ok": false,
        "reason": ""
      },
      "held": "no",
      "locks": [],
      "uio": null,
      "registers": null,
      "route": "",
      "v4l2": null,
      "usable": false,
      "probed": true,
      "problems": [],
      "warnings": [],
      "notes": [],
      "unknown": []
    },
    {
      "address": "",
      "chip": "",
      "vendor": "0x0000",
      "device": "0x0000",
      "subsystem_vendor": null,
      "subsystem_device": null,
      "driver": {
        "state": "none"
      },
      "config": {
        "path": "",
        "exists": false,
        "ok": false,
        "reason": ""
      },
      "resource0": {
        "path": "",
        "exists": false,
        "ok": false,
        "reason": ""
      },
      "held": "no",
      "locks": [],
      "uio": null,
      "registers": null,
      "route": "v4l2",
      "v4l2": {
        "node": "/dev/video0",
        "sysfs_name": "BT878 video (MIRO PCTV",
        "driver": "bttv",
        "card": "BT878 video (MIRO PCTV",
        "inputs": [
          {
            "index": 0,
            "name": "Television",
            "tuner": true
          },
          {
            "index": 1,
            "name": "S-Video",
            "tuner": false
          }
        ],
        "sources": {
          "Tuner": 0,
          "Video1": null,
          "Video2": null,
          "S-Video": 1
        },
        "auto_mute": null
      },
      "usable": false,
      "probed": true,
      "problems": [],
      "warnings": [],
      "notes": [],
      "unknown": []
    }
  ],
  "usable": false,
  "problems": [
    "no card"
  ],
  "notes": [],
  "unknown": []
}
)");
  // Without a user name, a lockdown word or a kernel config, and without cards.
  mx::check::Report bare;
  // An absent lockdown leaves out "word" altogether, whereas the missing user name and config are
  // null and the empty lists are [].
  bare.lockdown.state = mx::check::Lockdown::Absent;
  const std::string json = mx::check::ReportJson(bare, "1");
  EXPECT_TRUE(JsonCheck::Valid(json)) << json;
  for (const char* says : {R"("name": null)", R"("lockdown": {
      "state": "absent"
    })",
                           R"("config": null)", R"("cards": [])", R"("groups": [])"}) {
    EXPECT_NE(json.find(says), std::string::npos) << says << "\n" << json;
  }
}

// Whatever the system's names hold, the report is valid JSON and keeps each of them.
TEST(CheckJson, TheReportIsValidJsonWhateverItsNamesHold) {
  // One name with every case in it: a byte that is not UTF-8, a quote, a control byte, a
  // backslash, a line feed, a C1 control, and a sequence cut short at the end.
  const std::string name =
      "\xff\"\x01\\\n\xc2\x9b"
      "end \xe2\x82";
  // The name as the report must write it, with its quotes. The first and last bytes in question
  // become one U+FFFD each, though \xe2\x82 is two bytes long, and \xc2\x9b stays as it is.
  const std::string written =
      "\"\xef\xbf\xbd\\\"\\u0001\\\\\\n\xc2\x9b"
      "end \xef\xbf\xbd\"";
  mx::check::Report report = FullReport();
  mx::check::CardReport& card = report.cards[0];
  // Pointers into the report, so that one loop can overwrite every text and their number is the
  // number of places to find. The first holder is used because the second has no pid and its
  // program would be written as null.
  std::vector<std::string*> texts = {
      &report.root,   &report.user,       &report.cardGroup, &report.lockdown.word,    &report.ioMemory.configSource,
      &card.address,  &card.chip,         &card.driver.name, &card.driver.target,      &card.uio.entry,
      &card.uio.node, &card.uio.nodeType, &card.pins,        &card.holders[0].program, &card.holders[0].kind};
  for (mx::check::FileAccess* file : {&card.config, &card.resource0}) {
    // A file that is ok is written without its reason. Config is ok in FullReport, so without this
    // its why would be missing from the text and the count below would be one short.
    file->ok = false;
    texts.insert(texts.end(), {&file->path, &file->type, &file->owner, &file->group, &file->why});
  }
  for (auto* list :
       {&report.groups, &report.problems, &report.notes, &report.unknown, &card.problems, &card.notes, &card.unknown}) {
    // The resize comes before the addresses are taken, because growing a vector can move its
    // strings and leave the pointers dangling. Two entries also show that a list's later elements
    // are escaped like its first.
    list->resize(2);
    for (std::string& text : *list) texts.push_back(&text);
  }
  for (std::string* text : texts) *text = name;

  const std::string json = mx::check::ReportJson(report, name);  // the version is one more
  EXPECT_TRUE(JsonCheck::Valid(json)) << json;
  int found = 0;
  for (std::size_t at = json.find(written); at != std::string::npos; at = json.find(written, at + 1)) ++found;
  // 15 single texts, 5 for each of the two files and 2 for each of the seven lists make 39; the
  // version passed to ReportJson brings the count to 40.
  EXPECT_EQ(found, static_cast<int>(texts.size()) + 1) << json;
}

TEST(CheckLocks, LockLinesOfTheKernelsFormsAreReadAndOthersRefused) {
  struct Row {
    const char* line;
    const char* kind;
    bool waiting;
    bool write;
    // An open-file-description lock belongs to no process, and the kernel writes -1 for it. That
    // is the one negative pid taken; -7 is among the refused lines.
    long long pid;
    // The device numbers are hexadecimal and the inode is decimal: in "00:1a:77" the minor is
    // 0x1a, which is 26, but the inode is seventy-seven.
    unsigned major, minor;
    unsigned long long inode, start;
    // True when the line ends in EOF, which the parser gives as an end without a value. Where the
    // end is a number, as in "100 199", only its presence is compared.
    bool toEof;
  };
  // The arrow in the fourth row marks a request still waiting for the lock. The last row starts
  // with a tab, as a lock line in /proc's fdinfo does after its "lock:" label.
  const Row rows[] = {
      {"1: POSIX  ADVISORY  WRITE 1234 08:01:123456 0 EOF", "POSIX", false, true, 1234, 8, 1, 123456, 0, true},
      {"2: OFDLCK ADVISORY  WRITE -1 00:1a:77 0 0", "OFDLCK", false, true, -1, 0, 0x1a, 77, 0, false},
      {"3: FLOCK  ADVISORY  READ  99 fe:00:10954606 0 EOF", "FLOCK", false, false, 99, 0xfe, 0, 10954606, 0, true},
      {"4: -> POSIX  ADVISORY  WRITE 55 08:01:9 100 199", "POSIX", true, true, 55, 8, 1, 9, 100, false},
      {"\t1: OFDLCK ADVISORY  WRITE -1 103:02:5 0 0", "OFDLCK", false, true, -1, 0x103, 2, 5, 0, false},
  };
  // Each line departs from the form in one respect or two: fields missing or left over, a lock
  // number or device that is no number, an access word other than READ or WRITE, or a pid too
  // large for 32 bits.
  for (const char* line :
       {"", "garbage here", "1: POSIX ADVISORY", "1: POSIX ADVISORY WRITE 1234 08:01 0 EOF",
        "1: POSIX ADVISORY WRITE 1234 08:01:12 0 EOF extra", "1: POSIX ADVISORY WRITE -7 08:01:12 0 EOF",
        "1: POSIX ADVISORY WRITE 1234 zz:01:12 0 EOF", "x: POSIX ADVISORY WRITE 1234 08:01:12 0 EOF",
        "1: POSIX ADVISORY SOMETIMES 1234 08:01:12 0 EOF", "1: POSIX ADVISORY WRITE 99999999999 08:01:12 0 EOF"}) {
    EXPECT_FALSE(mx::check::ParseLockLine(line).has_value()) << line;
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    std::optional<mx::check::LockLine> lock = mx::check::ParseLockLine(row.line);
    // Nothing below may look into an empty optional, so a refused line ends the test here.
    ASSERT_TRUE(lock.has_value());
    EXPECT_EQ(lock->kind, row.kind);
    EXPECT_EQ(lock->waiting, row.waiting);
    EXPECT_EQ(lock->write, row.write);
    EXPECT_EQ(lock->pid, row.pid);
    EXPECT_EQ(lock->major, row.major);
    EXPECT_EQ(lock->minor, row.minor);
    EXPECT_EQ(lock->inode, row.inode);
    EXPECT_EQ(lock->start, row.start);
    EXPECT_EQ(!lock->end.has_value(), row.toEof);
  }
}

TEST(CheckLocks, ALockThatLeavesTheCardFreeIsSaidAsWhatItIs) {
  struct Row {
    const char* kind;
    std::uint64_t start;
    // The last byte locked, itself included, so 5 and 9 read "bytes 5-9" and 3 and 3 read "byte
    // 3". Without a value the lock runs to the end of the file.
    std::optional<std::uint64_t> end;
    const char* text;
  };
  // The kind is judged before the range: the FLOCK and LEASE rows start at byte 0 like the card's
  // lock and are still spared for their kind. POSIX and OFDLCK rows are spared only for bytes that
  // leave out byte 0.
  const Row rows[] = {
      {"FLOCK", 0, std::nullopt, "a FLOCK lock on F, of another kind than the card's lock, which does not wait for it"},
      {"LEASE", 0, std::nullopt, "a LEASE lock on F, of another kind than the card's lock, which does not wait for it"},
      {"POSIX", 5, 9, "a POSIX lock on bytes 5-9 of F, not the card's lock on byte 0, which does not wait for it"},
      {"POSIX", 3, 3, "a POSIX lock on byte 3 of F, not the card's lock on byte 0, which does not wait for it"},
      {"OFDLCK", 1, std::nullopt,
       "an OFDLCK lock on bytes 1 to the end of F, not the card's lock on byte 0, which does not wait for it"},
  };
  for (const Row& row : rows) {
    // The false says that this lock does not block the card; pid and program are left empty, as
    // the text does not mention them.
    mx::check::LockHolder holder{0, {}, row.kind, false, row.start, row.end};
    EXPECT_EQ(mx::check::SparedLockText(holder, "F"), row.text);
  }
}

// On the machine ("/") the lock list, fdinfo and comm are the kernel's own /proc files, read as
// they are: a lock this process holds is found with its pid and program.
TEST(CheckLocks, OnTheMachineTheKernelsProcNamesTheHolder) {
  TempDir dir;
  const std::string path = dir.path() + "/lock";
  std::ofstream(path) << "x";
  // A write lock through fcntl needs a descriptor that is open for writing, so O_RDONLY would make
  // both rows fail.
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  struct stat info {};
  ASSERT_EQ(::fstat(fd, &info), 0);
  // The kernel's lock list names a file by device and inode, not by path, so the search is given
  // the identity taken from fstat.
  const mx::check::FileIdentity file = mx::check::IdentityOf(info.st_dev, info.st_ino);
  const mx::driver::Sysroot machine("/");
  mx::driver::Refusal why;
  std::optional<std::string> comm = mx::driver::ReadTextFile(machine, "/proc/self/comm", why);
  ASSERT_TRUE(comm.has_value()) << why.Text();
  // The kernel ends comm with a line feed, which the program name found by the search does not
  // have.
  comm->pop_back();

  struct Row {
    int command;  // F_OFD_SETLK: found through fdinfo; F_SETLK: the lock list gives the pid
    const char* kind;
  };
  // Both ways of finding a pid are taken in turn. The lock list has -1 for the OFDLCK row, so the
  // holder must be found through its open descriptors; for the POSIX row the list gives the pid
  // itself.
  for (const Row& row : {Row{F_OFD_SETLK, "OFDLCK"}, Row{F_SETLK, "POSIX"}}) {
    SCOPED_TRACE(row.kind);
    // The braces zero the whole structure. F_OFD_SETLK needs that, as it refuses a request whose
    // l_pid is not 0.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_len = 1;
    ASSERT_EQ(::fcntl(fd, row.command, &lock), 0);
    mx::check::LockSearch search = mx::check::FindLockHolders(machine, "/proc", file);
    EXPECT_TRUE(search.read);
    ASSERT_EQ(search.holders.size(), 1u);
    EXPECT_EQ(search.holders[0].pid, ::getpid());
    EXPECT_EQ(search.holders[0].program, *comm);
    EXPECT_EQ(search.holders[0].kind, row.kind);
    EXPECT_TRUE(search.holders[0].blocks);
    // The lock must go before the next row: the two kinds have different owners even within one
    // process, so the POSIX request would be refused while the OFD lock stands. It is released
    // with the command that took it for the same reason.
    lock.l_type = F_UNLCK;
    ASSERT_EQ(::fcntl(fd, row.command, &lock), 0);
  }
  // With both locks released the file is still open here, so an open descriptor alone must not
  // count as a holder.
  EXPECT_TRUE(mx::check::FindLockHolders(machine, "/proc", file).holders.empty());
  ::close(fd);
}

TEST(CheckAccounts, GroupFilesWithoutMembersWithManyOrWithBrokenLines) {
  std::string many = "big:x:4242:";
  // Builds user0 to user9999 on one line, with a comma before each name but the first, so that a
  // line far longer than a usual one must be read whole.
  for (int i = 0; i < 10000; ++i) many.append(i == 0 ? "" : ",").append("user").append(std::to_string(i));
  // The comment line is not counted as malformed, and neither is the group named ",,", since a
  // name may hold commas. The entries after the broken lines must still be read.
  const std::string text = "# a comment\nroot:x:0:\nvideo:x:44:alice,bob\n" + many +
                           "\nbroken line\nnogid:x::\n:x:5:nameless\ntoo:many:6:fields:here\n,,:x:7:,,\nlast:x:8:carol";
  mx::driver::GroupFile file = mx::driver::ParseGroupFile(text);
  EXPECT_TRUE(file.read);
  EXPECT_EQ(file.malformedLines, 4u);  // broken line, nogid, nameless, too many fields
  const mx::driver::GroupEntry* root = mx::driver::GroupByName(file, "root");
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(root->members.empty());
  const mx::driver::GroupEntry* big = mx::driver::GroupById(file, 4242);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->members.size(), 10000u);
  EXPECT_TRUE(mx::driver::ListsMember(*big, "user9999"));
  // user10000 begins with the listed user1000, so this fails if members are matched by prefix
  // instead of by the whole name.
  EXPECT_FALSE(mx::driver::ListsMember(*big, "user10000"));
  const mx::driver::GroupEntry* commas = mx::driver::GroupByName(file, ",,");
  ASSERT_NE(commas, nullptr);
  EXPECT_TRUE(commas->members.empty()) << "empty names between commas are no members";
  const mx::driver::GroupEntry* last = mx::driver::GroupByName(file, "last");
  ASSERT_NE(last, nullptr) << "the last line needs no line feed";
  EXPECT_TRUE(mx::driver::ListsMember(*last, "carol"));
  EXPECT_EQ(mx::driver::GroupById(file, 9), nullptr);
}

TEST(CheckKernel, LockdownIsTheWordInBracketsAndUnknownWordsAreSaidSo) {
  struct Row {
    const char* text;
    mx::check::Lockdown state;
    const char* word;
  };
  // Unknown covers a word the program does not know as well as text with no closed pair of
  // brackets. The word tells them apart: "frobnicate" is kept, while "[integrity" without its
  // closing bracket gives an empty one.
  const Row rows[] = {
      {"[none] integrity confidentiality\n", mx::check::Lockdown::None, "none"},
      {"none [integrity] confidentiality\n", mx::check::Lockdown::Integrity, "integrity"},
      {"none integrity [confidentiality]\n", mx::check::Lockdown::Confidentiality, "confidentiality"},
      {"none integrity [frobnicate]\n", mx::check::Lockdown::Unknown, "frobnicate"},
      {"[] none\n", mx::check::Lockdown::Unknown, ""},
      {"none integrity confidentiality\n", mx::check::Lockdown::Unknown, ""},
      {"[integrity", mx::check::Lockdown::Unknown, ""},
      {"", mx::check::Lockdown::Unknown, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    mx::check::LockdownState lockdown = mx::check::ParseLockdown(row.text);
    EXPECT_EQ(lockdown.state, row.state);
    EXPECT_EQ(lockdown.word, row.word);
    // A reason is given exactly when the state is Unknown, so a known state must come with an
    // empty why.
    EXPECT_EQ(lockdown.why.empty(), row.state != mx::check::Lockdown::Unknown);
  }
}

TEST(CheckKernel, IoMemoryIsRelaxedOnlyByTheLastIomemWordAndStrictOnlyWithBothOptions) {
  struct CommandLine {
    const char* text;
    bool relaxed;
  };
  // The last iomem word wins, so relaxed followed by strict is not relaxed. Whole words are
  // compared: "xiomem=relaxed" and "iomem=relaxedly" must not count.
  for (const CommandLine& row :
       {CommandLine{"BOOT_IMAGE=/vmlinuz ro quiet\n", false}, CommandLine{"ro iomem=relaxed quiet\n", true},
        CommandLine{"iomem=relaxed iomem=strict", false}, CommandLine{"iomem=strict iomem=relaxed", true},
        CommandLine{"xiomem=relaxed", false}, CommandLine{"iomem=relaxedly", false}, CommandLine{"", false}}) {
    EXPECT_EQ(mx::check::CommandLineRelaxesIoMemory(row.text), row.relaxed) << row.text;
  }
  struct Config {
    const char* text;
    mx::check::Tristate strict;
  };
  // Both options must be set to y. An option that is missing, commented out as "is not set" or
  // given as "yes" makes the answer No, and an empty config is also No, not unknown.
  for (const Config& row :
       {Config{"CONFIG_STRICT_DEVMEM=y\nCONFIG_IO_STRICT_DEVMEM=y\n", mx::check::Tristate::Yes},
        Config{"CONFIG_STRICT_DEVMEM=y\n# CONFIG_IO_STRICT_DEVMEM is not set\n", mx::check::Tristate::No},
        Config{"CONFIG_IO_STRICT_DEVMEM=y\n", mx::check::Tristate::No},
        Config{"CONFIG_STRICT_DEVMEM=yes\nCONFIG_IO_STRICT_DEVMEM=y", mx::check::Tristate::No},
        Config{"", mx::check::Tristate::No}}) {
    EXPECT_EQ(mx::check::ConfigHasIoStrictDevmem(row.text), row.strict) << row.text;
  }
}

}  // namespace
}  // namespace mx::testing
