// SPDX-License-Identifier: MIT
#include "pci_channel.h"

#include <cstdio>
#include <cstring>

#include "card_tag.h"
#include "config_service.h"
#include "driver/pci_driver.h"
#include "driver/pci_scan.h"
#include "resource_list.h"
#include "transfer_service.h"

namespace mx::driver {
namespace {

// The size is the one check on what the untyped pointer holds. A null record or another size gives
// null, and Control then skips the handler and answers FALSE.
template <typename Record>
Record* RecordOf(void* record, DWORD size) {
  return record != nullptr && size == sizeof(Record) ? static_cast<Record*>(record) : nullptr;
}

// All of a channel's registrations, for a transfer that may name any of them.
class ChannelRanges final : public TransferRanges {
 public:
  explicit ChannelRanges(std::vector<std::shared_ptr<CardRegistration>> cards) : m_cards(std::move(cards)) {}
  // Asks the registrations in turn; the first that returns a pointer answers, and null means that
  // none of them did.
  volatile unsigned char* MemoryAt(std::uint64_t address, std::uint64_t span) const override {
    for (const auto& card : m_cards) {
      if (volatile unsigned char* bytes = card->MemoryAt(address, span)) return bytes;
    }
    return nullptr;
  }
  bool IoAt(std::uint64_t port, std::uint64_t span, const TreeHandle*& file, std::uint64_t& offset) const override {
    for (const auto& card : m_cards) {
      if (card->IoAt(port, span, file, offset)) return true;
    }
    return false;
  }

 private:
  // Shared ownership keeps each registration alive for the whole transfer, even if ReleaseCard
  // takes it out of the channel's map meanwhile.
  std::vector<std::shared_ptr<CardRegistration>> m_cards;
};

// Why a scan found nothing: what it looked for and where, and the entries it had to pass over.
std::string NoDeviceReason(const Sysroot& sysroot, const DRV_SCAN_REC& record, const PciScan& scan) {
  char id[32];
  // %04x is a minimum width: an id above 0xffff prints up to 8 digits, and two of those with the
  // colon and the terminator need 18 of the 32 bytes.
  std::snprintf(id, sizeof id, "%04x:%04x", record.dwVendorId, record.dwDeviceId);
  std::string reason = std::string("no device ") + id + " in " + sysroot.PciDevicesDir();
  for (const std::string& skipped : scan.skipped) reason += "; passed over " + skipped;
  return reason;
}

}  // namespace

PciDriverChannel::~PciDriverChannel() {
  // Sessions are stopped while the registrations they were enabled on still exist. Members are
  // destroyed in reverse order of declaration, so m_interrupts goes before m_cards.
  for (auto& [handle, session] : m_interrupts) session->Stop();
}  // the registrations go with the map: unmapped, closed, unlocked

// Each code fixes the record type that its handler gets. An unknown code leaves done false and so
// gives FALSE, as a failed handler does.
BOOL PciDriverChannel::Control(DWORD code, void* record, DWORD size) {
  bool done = false;
  switch (code) {
    case DRV_CODE_GET_VERSION:
      if (auto* r = RecordOf<DRV_VERSION_REC>(record, size)) done = GetVersion(*r);
      break;
    case DRV_CODE_FIND_CARDS:
      if (auto* r = RecordOf<DRV_SCAN_REC>(record, size)) done = FindCards(*r);
      break;
    case DRV_CODE_GET_RESOURCES:
      if (auto* r = RecordOf<DRV_CARD_INFO_REC>(record, size)) done = GetResources(*r);
      break;
    case DRV_CODE_LOCK_CARD:
      if (auto* r = RecordOf<DRV_REGISTRATION_REC>(record, size)) done = LockCard(*r);
      break;
    case DRV_CODE_RELEASE_CARD:
      if (auto* r = RecordOf<DRV_REGISTRATION_REC>(record, size)) done = ReleaseCard(*r);
      break;
    case DRV_CODE_CONFIG_ACCESS:
      if (auto* r = RecordOf<DRV_CONFIG_REC>(record, size)) done = ConfigAccess(*r);
      break;
    case DRV_CODE_TRANSFER:
      if (auto* r = RecordOf<DRV_TRANSFER_CMD>(record, size)) done = Transfer(*r);
      break;
    case DRV_CODE_IRQ_ON:
      if (auto* r = RecordOf<DRV_INTERRUPT_REC>(record, size)) done = InterruptOn(*r);
      break;
    case DRV_CODE_IRQ_OFF:
      if (auto* r = RecordOf<DRV_INTERRUPT_REC>(record, size)) done = InterruptOff(*r);
      break;
    case DRV_CODE_IRQ_WAIT:
      if (auto* r = RecordOf<DRV_INTERRUPT_REC>(record, size)) done = InterruptWait(*r);
      break;
    default: break;
  }
  return done ? TRUE : FALSE;
}

bool PciDriverChannel::GetVersion(DRV_VERSION_REC& record) {
  std::memset(&record, 0, sizeof record);
  record.dwVersion = kPciDriverVersion;
  // The last two decimal digits are the minor number: a version of 1205 would print as 12.05.
  std::snprintf(record.cVersionText, sizeof record.cVersionText, "Muxaphon PCI driver service on sysfs, %u.%02u",
                kPciDriverVersion / 100, kPciDriverVersion % 100);
  return true;
}

bool PciDriverChannel::FindCards(DRV_SCAN_REC& record) {
  record.dwCards = 0;
  Refusal why;
  TreeHandle devicesDir;
  {
    std::lock_guard lock(m_mutex);
    devicesDir = std::move(m_devicesDir);
  }
  std::optional<PciScan> scan =
      ScanPciDevices(m_sysroot, why, record.dwVendorId, m_lastScan.get(), std::move(devicesDir));
  if (!scan) {
    ReportRefusal(why);
    return false;
  }
  for (const PciDevice& device : scan->devices) {
    if (device.vendor != record.dwVendorId || device.device != record.dwDeviceId) continue;
    if (record.dwCards == DRV_MAX_CARDS) break;
    record.cardId[record.dwCards] = DRV_PCI_ID{device.vendor, device.device};
    record.cardSlot[record.dwCards] = LocationOf(device.address);
    ++record.dwCards;
  }
  if (record.dwCards == 0) ReportRefusal(Refusal(NoDeviceReason(m_sysroot, record, *scan)));
  return true;
}

bool PciDriverChannel::GetResources(DRV_CARD_INFO_REC& record) {
  std::memset(&record.Card, 0, sizeof record.Card);
  std::optional<PciAddress> address = AddressOf(record.pciSlot);
  if (!address) return false;
  Refusal why;
  record.Card = DescribeCardResources(m_sysroot, m_sysroot.DeviceDir(FormatPciAddress(*address)), *address, why,
                                      m_lastScan.get());
  if (why.refused()) ReportRefusal(why);  // the whole list, or the items it lacks
  return record.Card.dwItems != 0;
}

bool PciDriverChannel::LockCard(DRV_REGISTRATION_REC& record) {
  record.hCard = 0;
  Refusal why;
  std::shared_ptr<CardRegistration> card = CardRegistration::Register(m_sysroot, record, m_needs, why);
  if (!card) {
    ReportRefusal(why);
    return false;
  }
  record.hCard = card->cardHandle();
  std::lock_guard lock(m_mutex);
  m_cards.emplace(card->cardHandle(), std::move(card));
  return true;
}

bool PciDriverChannel::ReleaseCard(const DRV_REGISTRATION_REC& record) {
  std::shared_ptr<CardRegistration> card;
  {
    std::lock_guard lock(m_mutex);
    auto it = m_cards.find(record.hCard);
    if (it == m_cards.end()) return false;
    // Taking the pointer out of the map leaves the lock free while the card is torn down. A second
    // release of the same handle finds no entry and returns false.
    card = std::move(it->second);
    m_cards.erase(it);
  }
  // A wait still pending on the card's interrupt returns stopped.
  if (card->interruptHandle() != 0) {
    if (std::shared_ptr<InterruptSession> session = TakeInterrupt(card->interruptHandle())) session->Stop();
  }
  return true;  // unmapped and unlocked as the last reference goes
}

bool PciDriverChannel::ConfigAccess(const DRV_CONFIG_REC& record) {
  Refusal why;
  // A card registered here is read through the config file its registration keeps open.
  std::shared_ptr<CardRegistration> card;
  if (std::optional<PciAddress> address = AddressOf(record.pciSlot); address && record.fIsRead != 0) {
    const std::string dir = m_sysroot.DeviceDir(FormatPciAddress(*address));
    for (const std::shared_ptr<CardRegistration>& registered : Registrations()) {
      if (registered->deviceDir() == dir && registered->configFile().valid()) card = registered;
    }
  }
  if (AccessConfigSpace(m_sysroot, record, why, card ? &card->configFile() : nullptr)) return true;
  ReportRefusal(why);
  return false;
}

bool PciDriverChannel::Transfer(const DRV_TRANSFER_CMD& command) {
  return PerformTransfer(ChannelRanges(Registrations()), command);
}

bool PciDriverChannel::InterruptOn(DRV_INTERRUPT_REC& record) {
  record.fEnableOk = 0;
  const std::uint32_t handle = record.hInterrupt;
  std::shared_ptr<CardRegistration> card;
  {
    std::lock_guard lock(m_mutex);
    if (handle == 0 || m_interrupts.count(handle) != 0) return false;  // none, or already on
    for (const auto& [cardHandle, registration] : m_cards) {
      if (registration->interruptHandle() == handle) card = registration;
    }
  }
  if (!card) return false;
  Refusal why;
  std::shared_ptr<InterruptSession> session = InterruptSession::Enable(m_sysroot, card, record, why);
  if (!session) {
    ReportRefusal(why);
    return false;
  }
  {
    std::lock_guard lock(m_mutex);
    if (m_interrupts.count(handle) != 0 || m_cards.count(card->cardHandle()) == 0) return false;
    m_interrupts.emplace(handle, std::move(session));
  }
  record.dwCounter = 0;
  record.dwLost = 0;
  record.fStopped = 0;
  record.fEnableOk = 1;
  return true;
}

// Reads only the handle: the waiting thread owns the record's answer fields meanwhile.
bool PciDriverChannel::InterruptOff(const DRV_INTERRUPT_REC& record) {
  // Of two threads switching off the same interrupt, one gets the session and the other gets null
  // and returns false.
  std::shared_ptr<InterruptSession> session = TakeInterrupt(record.hInterrupt);
  if (!session) return false;
  session->Stop();
  return true;
}

bool PciDriverChannel::InterruptWait(DRV_INTERRUPT_REC& record) {
  std::shared_ptr<InterruptSession> session;
  {
    std::lock_guard lock(m_mutex);
    auto it = m_interrupts.find(record.hInterrupt);
    // Copied, not moved: the session stays in the map, where InterruptOff can find it and stop
    // this wait.
    if (it != m_interrupts.end()) session = it->second;
  }
  if (!session) {  // not on (or switched off already): the wait ends as stopped
    record.fStopped = 1;
    return true;
  }
  // Waits with the lock released; holding it would block the InterruptOff or ReleaseCard call that
  // is meant to end the wait.
  return session->Wait(record);
}

// Lookup and removal share one lock, so a session is handed to a single caller. The caller stops
// it after the lock is gone.
std::shared_ptr<InterruptSession> PciDriverChannel::TakeInterrupt(std::uint32_t interruptHandle) {
  std::lock_guard lock(m_mutex);
  auto it = m_interrupts.find(interruptHandle);
  if (it == m_interrupts.end()) return nullptr;
  std::shared_ptr<InterruptSession> session = std::move(it->second);
  m_interrupts.erase(it);
  return session;
}

// Copies the pointers under the lock so that callers can do slow work without it. The copy is a
// snapshot: cards added later are not in it, and cards released later live on until it is dropped.
std::vector<std::shared_ptr<CardRegistration>> PciDriverChannel::Registrations() const {
  std::lock_guard lock(m_mutex);
  std::vector<std::shared_ptr<CardRegistration>> cards;
  cards.reserve(m_cards.size());
  for (const auto& [handle, card] : m_cards) cards.push_back(card);
  return cards;
}

}  // namespace mx::driver
