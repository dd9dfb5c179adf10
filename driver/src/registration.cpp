// SPDX-License-Identifier: MIT
#include "registration.h"

#include <algorithm>
#include <atomic>
#include <optional>

#include "card_tag.h"
#include "driver/refusal_advice.h"
#include "driver/pci_command.h"
#include "driver/pci_regions.h"
#include "driver/pci_scan.h"
#include "driver/tree_io.h"
#include "mx/posix/text.h"

namespace mx::driver {
namespace {

// Registers one card for a channel and then serves address lookups from what it holds. Register
// finds the card by the tag its items share, locks it, reads its command register, and matches
// each item to a region or the irq. Open files, mappings and windows gather in the registration
// object, so dropping it on a failure gives them all up. MemoryAt and IoAt later turn a bus
// address or port into a mapped pointer or a file and offset.
bool Within(std::uint64_t address, std::uint64_t span, std::uint64_t base, std::uint64_t size) {
  // Subtracting avoids overflow, and span <= size must be tested first or size - span would wrap.
  // With base 0x1000 and size 0x100, address 0x10FC passes with span 4 (0xFC <= 0xFC) and fails
  // with span 8 (0xFC <= 0xF8).
  return address >= base && span <= size && address - base <= size - span;
}

// The item's card, when all its items of the driver's types agree on one.
std::optional<std::uint32_t> CommonCardTag(DRV_REGISTRATION_REC& record, bool& conflicting) {
  std::optional<std::uint32_t> tag;
  conflicting = false;
  // The count comes from the caller's record, so it is capped before it indexes Item.
  const std::uint32_t items = std::min(record.Card.dwItems, DRV_MAX_ITEMS);
  for (std::uint32_t i = 0; i < items; ++i) {
    const std::uint32_t* word = CardTagWord(record.Card.Item[i]);
    if (word == nullptr) continue;
    // Each tag is compared with the one before it, and nothing clears the flag again: tags 5, 7, 7
    // conflict at the second item.
    if (tag && *tag != *word) conflicting = true;
    tag = *word;
  }
  return tag;
}

// Kind, start and size must all match exactly; an item naming only part of a region finds nothing.
const PciRegion* FindRegion(const std::vector<PciRegion>& regions, PciRegionKind kind, std::uint64_t start,
                            std::uint64_t size) {
  for (const PciRegion& region : regions) {
    if (region.kind == kind && region.start == start && region.size == size) return &region;
  }
  return nullptr;
}

// Base-address register 0 decodes REGION, as the card access layer matches its spaces: bit 0
// tells an I/O decoder (base in bits 2 and up) from a memory decoder (type bits below bit 4).
bool RegisterZeroDecodes(std::uint32_t bar, const PciRegion& region) {
  if ((bar & 1u) != 0) return region.kind == PciRegionKind::Io && (bar & ~3u) == region.start;
  return region.kind == PciRegionKind::Memory && (bar & ~0xfu) == region.start;
}

constexpr std::uint32_t kBaseAddressRegister0 = 0x10;

}  // namespace

std::uint32_t NextDriverHandle() {
  static std::atomic<std::uint32_t> next{1};
  std::uint32_t handle;
  // The counter wraps to 0 after 0xFFFFFFFF. Zero stands for "no handle yet" in RegisterInterrupt,
  // so it is skipped and the caller gets 1.
  do {
    handle = next.fetch_add(1);
  } while (handle == 0);
  return handle;
}

std::unique_ptr<CardRegistration> CardRegistration::Register(const Sysroot& sysroot, DRV_REGISTRATION_REC& record,
                                                             const CardNeeds& needs, Refusal& why) {
  return Take(sysroot, record, needs, Keep::Card, why);
}

bool CardRegistration::Assess(const Sysroot& sysroot, DRV_REGISTRATION_REC record, const CardNeeds& needs,
                              Refusal& why) {
  return Take(sysroot, record, needs, Keep::Nothing, why) != nullptr;
}

std::unique_ptr<CardRegistration> CardRegistration::Take(const Sysroot& sysroot, DRV_REGISTRATION_REC& record,
                                                         const CardNeeds& needs, Keep keep, Refusal& why) {
  auto registration = std::unique_ptr<CardRegistration>(new CardRegistration);
  registration->m_keep = keep;
  bool conflicting = false;
  std::optional<std::uint32_t> tag = CommonCardTag(record, conflicting);
  if (conflicting) {
    why = "the registration names items of more than one card";
    return nullptr;
  }
  if (!tag) {  // nothing to lock or map: an empty registration
    registration->m_cardHandle = NextDriverHandle();
    return registration;
  }

  registration->m_sysroot = sysroot;
  registration->m_deviceDir = sysroot.DeviceDir(FormatPciAddress(UnpackCardTag(*tag)));
  if (!registration->LockCard(why)) return nullptr;
  if (!registration->ReadCommand(why)) return nullptr;
  CardFiles card;
  if (!registration->ReadCardFiles(card, why)) return nullptr;

  // Every answer is worked out first; the record is written only once the whole card is registered.
  std::vector<Answer> answers;
  const std::uint32_t items = std::min(record.Card.dwItems, DRV_MAX_ITEMS);
  for (std::uint32_t i = 0; i < items; ++i) {
    DRV_RESOURCE_ITEM& item = record.Card.Item[i];
    bool registered = true;
    if (item.dwType == DRV_RES_MEMORY) {
      registered = registration->RegisterMemory(card, item, answers, why);
    } else if (item.dwType == DRV_RES_IO) {
      registered = registration->RegisterIo(card, item, why);
    } else if (item.dwType == DRV_RES_INTERRUPT) {
      registered = registration->RegisterInterrupt(card, item, answers, why);
    }
    if (!registered) return nullptr;
  }
  if (!registration->CheckNeeds(card, needs, why)) return nullptr;

  registration->m_cardHandle = NextDriverHandle();
  if (keep == Keep::Card) registration->WriteAnswers(answers);
  return registration;
}

// The lock is on resource0 opened for writing, which only the card's users may do: a reader of
// config, which everyone may be, cannot keep the card from them. The same descriptor maps
// resource0: the lock is on the very file that is mapped. An assessment only tests the lock.
bool CardRegistration::LockCard(Refusal& why) {
  const std::string lockPath = CardLockFilePath(m_deviceDir);
  m_lock = OpenTreeFile(m_sysroot, lockPath, TreeAccess::ReadWrite, TreeFileKind::Attribute, why);
  if (!m_lock.valid()) {
    // resource0 is also the register space a bound kernel driver would keep from the mapping.
    AddRefusalAdvice(m_sysroot, m_deviceDir, why, true);
    return false;
  }
  return m_keep == Keep::Card ? LockCardFile(m_lock, lockPath, why) : TestCardFileLock(m_lock, lockPath, why);
}

// The command register, read through config opened for the registration: it stays open for the
// card's configuration reads (configFile).
bool CardRegistration::ReadCommand(Refusal& why) {
  const std::string path = m_deviceDir + "/config";
  m_config = OpenTreeFile(m_sysroot, path, TreeAccess::Read, TreeFileKind::Attribute, why);
  if (!m_config.valid()) {
    AddRefusalAdvice(m_sysroot, m_deviceDir, why, false);
    return false;
  }
  std::optional<std::uint16_t> command = ReadPciCommand(m_config, path, why);
  if (!command) return false;
  m_command = *command;
  return true;
}

bool CardRegistration::ReadCardFiles(CardFiles& card, Refusal& why) const {
  std::optional<std::vector<PciRegion>> regions = ReadPciRegions(m_sysroot, m_deviceDir, why);
  if (!regions) return false;
  card.regions = std::move(*regions);
  card.irq = ReadPciIrq(m_sysroot, m_deviceDir, card.irqWhy);
  return true;
}

CardRegistration::ItemRegion CardRegistration::OpenItemRegion(CardFiles& card, PciRegionKind kind, std::uint32_t base,
                                                              std::uint32_t bytes, Refusal& why) {
  const PciRegion* region = FindRegion(card.regions, kind, base, bytes);
  if (region == nullptr) {
    why = m_deviceDir + "/resource: no " + (kind == PciRegionKind::Memory ? "memory" : "I/O") + " region at " +
          posix::FormatHex(base) + " of " + std::to_string(bytes) + " bytes";
    return {};
  }
  const std::string path = RegionFilePath(m_deviceDir, region->index);
  const TreeHandle* file = &m_lock;
  if (region->index != kCardLockRegion) {
    TreeHandle fd = OpenTreeFile(m_sysroot, path, TreeAccess::ReadWrite, TreeFileKind::Attribute, why);
    if (!fd.valid()) {
      AddRefusalAdvice(m_sysroot, m_deviceDir, why, kind == PciRegionKind::Memory);
      return {};
    }
    file = &m_regionFiles.emplace_back(std::move(fd));
  }
  if (!RegionFileHolds(TreeFileSize(*file).value_or(0), *region, path, why)) return {};
  why = DecodingRefusal(m_deviceDir, m_command, kind, region->index);
  if (why.refused()) return {};
  return {region, file};
}

bool CardRegistration::RegisterMemory(CardFiles& card, DRV_RESOURCE_ITEM& item, std::vector<Answer>& answers,
                                      Refusal& why) {
  const ItemRegion opened =
      OpenItemRegion(card, PciRegionKind::Memory, item.I.Mem.dwPhysicalAddr, item.I.Mem.dwBytes, why);
  if (opened.file == nullptr) return false;
  const PciRegion& region = *opened.region;
  if (m_keep == Keep::Nothing) {  // what it would map, for the needs to find
    m_memory.push_back({region.start, region.size, Mapping()});
    return true;
  }
  const std::string path = RegionFilePath(m_deviceDir, region.index);
  Mapping mapping = Mapping::MapShared(*opened.file, static_cast<std::size_t>(region.size), path, why);
  if (!mapping.valid()) {
    AddRefusalAdvice(m_sysroot, m_deviceDir, why, true);
    return false;
  }
  const auto user = reinterpret_cast<std::uintptr_t>(mapping.bytes());
  m_memory.push_back({region.start, region.size, std::move(mapping)});
  answers.push_back({&item, static_cast<std::uintptr_t>(region.start), user});
  return true;
}

bool CardRegistration::RegisterIo(CardFiles& card, const DRV_RESOURCE_ITEM& item, Refusal& why) {
  const ItemRegion opened = OpenItemRegion(card, PciRegionKind::Io, item.I.IO.dwAddr, item.I.IO.dwBytes, why);
  if (opened.file == nullptr) return false;
  // I/O regions are not mapped and the item gets no answer. The window only borrows the file,
  // which m_lock or m_regionFiles keeps open as long as the registration lives.
  m_io.push_back({opened.region->start, opened.region->size, opened.file});
  return true;
}

bool CardRegistration::RegisterInterrupt(const CardFiles& card, DRV_RESOURCE_ITEM& item, std::vector<Answer>& answers,
                                         Refusal& why) {
  if (card.irq.value_or(0) == 0 || item.I.Int.dwInterrupt != *card.irq) {
    why = m_deviceDir + "/irq: the card has no interrupt " + std::to_string(item.I.Int.dwInterrupt);
    return false;
  }
  if (m_interruptHandle == 0) m_interruptHandle = NextDriverHandle();
  answers.push_back({&item, 0, 0});
  return true;
}

bool CardRegistration::CheckNeeds(CardFiles& card, const CardNeeds& needs, Refusal& why) {
  if (needs.interrupt && !HasInterruptLine(card, why)) return false;
  return needs.space0Bytes == 0 || HasSpaceZero(card, needs.space0Bytes, why);
}

// The card access layer opens with the interrupt item, which a card without a line lacks.
bool CardRegistration::HasInterruptLine(const CardFiles& card, Refusal& why) const {
  if (card.irq.value_or(0) != 0) return true;
  const std::string path = m_deviceDir + "/irq";
  why = Refusal(card.irq ? path + ": 0, no interrupt line" : card.irqWhy.reason, path, card.irqWhy.error);
  why.remedy =
      "; the card's slot has no interrupt assigned: give it one in the firmware's setup (its PnP or IRQ setting), "
      "or put the card in another slot";
  return false;
}

// The card access layer's space 0 is the item base-address register 0 decodes, as config reads it.
bool CardRegistration::HasSpaceZero(CardFiles& card, std::uint32_t bytesNeeded, Refusal& why) {
  unsigned char bytes[4] = {};
  std::uint32_t bar = 0xffffffffu;  // what the card access layer reads where config does not give it
  if (ReadTreeAt(m_config, kBaseAddressRegister0, bytes, sizeof bytes) == sizeof bytes) {
    bar = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
          std::uint32_t{bytes[3]} << 24;
  }
  const auto space0 = std::find_if(card.regions.begin(), card.regions.end(),
                                   [bar](const PciRegion& region) { return RegisterZeroDecodes(bar, region); });
  if (space0 == card.regions.end()) {
    why = m_deviceDir + "/config: base-address register 0 reads " + posix::FormatHex(bar) + ", where " + m_deviceDir +
          "/resource has no region, so the card's registers cannot be found; the configuration space and the "
          "kernel's resources disagree: rescan the device (as root: echo 1 > " +
          m_deviceDir + "/remove; echo 1 > /sys/bus/pci/rescan)";
    return false;
  }
  if (space0->size < bytesNeeded) {
    why = RegionFilePath(m_deviceDir, space0->index) + ": a region of " + std::to_string(space0->size) +
          " bytes, fewer than the " + std::to_string(bytesNeeded) +
          " the card's registers take: no Bt8x8 card the program can drive";
    return false;
  }
  const bool registered =
      std::any_of(m_memory.begin(), m_memory.end(),
                  [&](const MemoryWindow& w) { return w.transferBase == space0->start; }) ||
      std::any_of(m_io.begin(), m_io.end(), [&](const IoWindow& w) { return w.portBase == space0->start; });
  if (registered) return true;
  // Left out of the card information: its file says why.
  const std::uint64_t start = space0->start, size = space0->size;
  if (start > 0xffffffffu || size > 0xffffffffu) {
    why =
        RegionFilePath(m_deviceDir, space0->index) + ": region above 4 GiB, which the card access layer cannot address";
    return false;
  }
  if (OpenItemRegion(card, space0->kind, static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(size), why)
          .file == nullptr) {
    return false;
  }
  why = RegionFilePath(m_deviceDir, space0->index) + ": register space 0 is not among the card's items";
  return false;
}

void CardRegistration::WriteAnswers(const std::vector<Answer>& answers) const {
  for (const Answer& answer : answers) {
    // Only memory and interrupt items push answers, so whatever is not memory here is an
    // interrupt.
    if (answer.item->dwType == DRV_RES_MEMORY) {
      answer.item->I.Mem.dwTransAddr = answer.transferAddress;
      answer.item->I.Mem.dwUserAddr = answer.userAddress;
    } else {
      answer.item->I.Int.hInterrupt = m_interruptHandle;
    }
  }
}

// The span has to fit inside one window: a transfer running from one region into an adjacent one
// gets null. For a window at 0xFEB00000, address 0xFEB00010 gives the mapping's start plus 0x10.
volatile unsigned char* CardRegistration::MemoryAt(std::uint64_t address, std::uint64_t span) const {
  for (const MemoryWindow& window : m_memory) {
    // A region whose file shrank is gone: transfers no longer reach it.
    if (Within(address, span, window.transferBase, window.size) && !window.mapping.gone()) {
      return window.mapping.bytes() + (address - window.transferBase);
    }
  }
  return nullptr;
}

// FILE and OFFSET are set only on success. Port 0xE010 in a window starting at 0xE000 gives offset
// 0x10, and the file pointer is good only while the registration lives.
bool CardRegistration::IoAt(std::uint64_t port, std::uint64_t span, const TreeHandle*& file,
                            std::uint64_t& offset) const {
  for (const IoWindow& window : m_io) {
    if (Within(port, span, window.portBase, window.size)) {
      file = window.file;
      offset = port - window.portBase;
      return true;
    }
  }
  return false;
}

}  // namespace mx::driver
