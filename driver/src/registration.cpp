// SPDX-License-Identifier: MIT
#include "registration.h"

#include <algorithm>
#include <atomic>
#include <optional>

#include "card_tag.h"
#include "refusal_advice.h"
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

// The descriptor the description opened for region INDEX, taken from it; invalid when it has none.
TreeHandle TakeOpenRegion(CardDescription& card, unsigned index) {
  for (auto& [opened, fd] : card.openRegions) {
    if (opened == index && fd.valid()) return std::move(fd);
  }
  return TreeHandle();
}

// A short file is closed again here, so callers need to test only the handle's validity to know
// that the whole region can be mapped.
TreeHandle OpenRegionFile(const Sysroot& sysroot, const std::string& path, std::uint64_t size, Refusal& why) {
  TreeFileInfo info;
  TreeHandle fd = OpenTreeFile(sysroot, path, TreeAccess::ReadWrite, TreeFileKind::Attribute, why, &info);
  if (!fd.valid()) return fd;
  if (info.size < size) {
    why = {path + ": smaller than its region of " + std::to_string(size) + " bytes", path};
    fd.Reset();
  }
  return fd;
}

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
                                                             Refusal& why, const DescriptionOf& described) {
  auto registration = std::unique_ptr<CardRegistration>(new CardRegistration);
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
  std::optional<CardFiles> known = described ? described(*tag) : std::nullopt;
  // This must run before known is moved into card: LockCard may take the resource0 handle out of
  // it. OpenItemRegion later relies on m_lock being open.
  if (!registration->LockCard(known ? &*known : nullptr, why)) return nullptr;
  if (!registration->ReadCommand(why)) return nullptr;
  CardFiles card;
  if (known) {
    card = std::move(*known);
  } else if (!registration->ReadCardFiles(card, why)) {
    return nullptr;
  }

  // Every answer is worked out first; the record is written only once the whole card is registered.
  std::vector<Answer> answers;
  const std::uint32_t items = std::min(record.Card.dwItems, DRV_MAX_ITEMS);
  for (std::uint32_t i = 0; i < items; ++i) {
    DRV_RESOURCE_ITEM& item = record.Card.Item[i];
    // Items of other types keep this value and are passed over without an answer.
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

  registration->m_cardHandle = NextDriverHandle();
  // The answers point into the record's items, and nothing after this step can fail.
  registration->WriteAnswers(answers);
  return registration;
}

// The lock is on resource0 opened for writing, which only the card's users may do: a reader of
// config, which everyone may be, cannot keep the card from them. Where the description opened
// the file, its descriptor takes the lock: the lock is then on the very file that is mapped.
bool CardRegistration::LockCard(CardFiles* described, Refusal& why) {
  const std::string lockPath = CardLockFilePath(m_deviceDir);
  if (described != nullptr) m_lock = TakeOpenRegion(*described, kCardLockRegion);
  if (!m_lock.valid()) m_lock = OpenTreeFile(m_sysroot, lockPath, TreeAccess::ReadWrite, TreeFileKind::Attribute, why);
  if (!m_lock.valid()) {
    // resource0 is also the register space a bound kernel driver would keep from the mapping.
    AddRefusalAdvice(m_sysroot, m_deviceDir, why, true);
    return false;
  }
  // A refusal by LockCardFile is passed on as it is, without the advice added for a failed open.
  return LockCardFile(m_lock, lockPath, why);
}

// The command register, read through config opened for the registration: it stays open for the
// card's configuration reads (configFile).
bool CardRegistration::ReadCommand(Refusal& why) {
  const std::string path = m_deviceDir + "/config";
  m_config = OpenTreeFile(m_sysroot, path, TreeAccess::Read, TreeFileKind::Attribute, why);
  if (!m_config.valid()) return false;
  std::optional<std::uint16_t> command = ReadPciCommand(m_config, path, why);
  if (!command) return false;
  // Each region is later checked against this copy, not against a fresh read of the register.
  m_command = *command;
  return true;
}

bool CardRegistration::ReadCardFiles(CardFiles& card, Refusal& why) const {
  std::optional<std::vector<PciRegion>> regions = ReadPciRegions(m_sysroot, m_deviceDir, why);
  if (!regions) return false;
  card.regions = std::move(*regions);
  Refusal irqWhy;
  // An unreadable irq does not stop the registration: its reason is dropped and 0 stored, which
  // makes RegisterInterrupt refuse interrupt items while memory and I/O items still register.
  card.irq = ReadPciIrq(m_sysroot, m_deviceDir, irqWhy).value_or(0);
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
  const TreeHandle* file = nullptr;
  if (region->index == kCardLockRegion) {
    // The lock's descriptor is borrowed, not moved: it has to stay in m_lock, since closing it
    // would unlock the card.
    file = &m_lock;
  } else if (TreeHandle opened = TakeOpenRegion(card, region->index); opened.valid()) {
    file = &m_regionFiles.emplace_back(std::move(opened));
  }
  // A size that cannot be read counts as 0 and so refuses the region. Files opened below are
  // measured by OpenRegionFile instead.
  if (file != nullptr && TreeFileSize(*file).value_or(0) < region->size) {  // it may have shrunk since it was opened
    why = {path + ": smaller than its region of " + std::to_string(region->size) + " bytes", path};
    return {};
  }
  if (file == nullptr) {
    TreeHandle fd = OpenRegionFile(m_sysroot, path, region->size, why);
    if (!fd.valid()) {
      AddRefusalAdvice(m_sysroot, m_deviceDir, why, kind == PciRegionKind::Memory);
      return {};
    }
    file = &m_regionFiles.emplace_back(std::move(fd));
  }
  // The assignment replaces whatever WHY held, so success leaves it without a refusal. When the
  // space is not decoded, a file already stored in m_regionFiles is closed with the registration.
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
  const std::string path = RegionFilePath(m_deviceDir, region.index);
  Mapping mapping = Mapping::MapShared(*opened.file, static_cast<std::size_t>(region.size), path, why);
  if (!mapping.valid()) {
    AddRefusalAdvice(m_sysroot, m_deviceDir, why, true);
    return false;
  }
  // The pointer is taken before the next line moves the mapping away.
  const auto user = reinterpret_cast<std::uintptr_t>(mapping.bytes());
  m_memory.push_back({region.start, region.size, std::move(mapping)});
  // The item gets two addresses for the same memory: the bus address that MemoryAt looks up, and
  // the mapping's address in this process.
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
  // An irq of 0 means the card has none, so an item asking for interrupt 0 is refused too, though
  // the numbers would match.
  if (card.irq == 0 || item.I.Int.dwInterrupt != card.irq) {
    why = m_deviceDir + "/irq: the card has no interrupt " + std::to_string(item.I.Int.dwInterrupt);
    return false;
  }
  // Several interrupt items share one handle. The zeros in the answer are unused, as WriteAnswers
  // takes the handle from the member.
  if (m_interruptHandle == 0) m_interruptHandle = NextDriverHandle();
  answers.push_back({&item, 0, 0});
  return true;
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

// One shrunken region is enough. I/O windows are not looked at, so a registration without memory
// items reports false.
bool CardRegistration::gone() const {
  for (const MemoryWindow& window : m_memory) {
    if (window.mapping.gone()) return true;
  }
  return false;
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
