// SPDX-License-Identifier: MIT
#include "scripted_driver.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

namespace mx::test {

// Plays a device driver for tests, with one State shared by the ScriptedDriver that the test
// holds, the device it registers and each channel opened on that device. The test writes the
// script into State. ScriptedChannel::Control logs each call before answering it, and looks first
// at the failing codes, then at the replaced answers, then at the built-in ones. One mutex guards
// all of State, and a wait for an interrupt gives it up while it blocks, so that another thread
// can raise interrupts, switch them off or read the log.
struct ScriptedDriver::State {
  mutable std::mutex mutex;
  std::condition_variable changed;

  bool refuseOpen = false;
  DWORD version = DRV_MIN_VERSION;
  std::vector<DRV_PCI_LOCATION> cards;
  DRV_RESOURCE_LIST resources{};
  // Runs parallel to resources.Item: grants[i] belongs to item i, and AddItem grows both together.
  std::vector<ItemGrant> grants;
  DWORD cardHandle = 0x4711;
  std::map<DWORD, DWORD> config;
  DWORD readValue = 0;
  std::map<DWORD, AnswerFn> answers;
  std::set<DWORD> failing;

  bool locked = false;
  // Number of the channel that took the lock; it means something only while locked is true.
  int lockOwner = 0;
  int mappedItems = 0;  // of the registration that holds the lock

  bool enableOk = true;
  bool waitFails = false;
  bool irqEnabled = false;
  // Interrupts raised but not yet reported by a wait; Wait moves them into counter, which is the
  // running total.
  DWORD raised = 0;
  DWORD counter = 0;
  // Waits blocked on changed, including one that has been woken but has not yet got the mutex
  // back.
  int pendingWaits = 0;

  int channels = 0;
  std::vector<DriverEvent> events;
};

namespace {

using State = ScriptedDriver::State;

// Gives null when the caller's record is too short for T, and also when the record itself is null,
// so the cases in Control skip their answer instead of touching memory beyond the record. The call
// still returns TRUE then.
template <typename T>
T* RecordAs(void* record, DWORD size) {
  return size >= sizeof(T) ? static_cast<T*>(record) : nullptr;
}

bool IsReadCommand(DWORD cmd) { return (cmd >= 20 && cmd <= 22) || (cmd >= 40 && cmd <= 42); }
bool IsWriteCommand(DWORD cmd) { return (cmd >= 23 && cmd <= 25) || (cmd >= 43 && cmd <= 45); }

// Fills in the grants whether or not the lock is obtained; a refusal shows only as hCard 0. Items
// are matched to grants by index, so the caller must keep the order in which the resource list was
// handed out.
void Lock(State& s, int channel, DRV_REGISTRATION_REC& reg) {
  // dwItems comes from the caller's record, so it is capped to the size of the Item array before
  // it serves as a loop bound.
  const DWORD items = std::min(reg.Card.dwItems, DRV_MAX_ITEMS);
  for (DWORD i = 0; i < items && i < s.grants.size(); ++i) {
    DRV_RESOURCE_ITEM& item = reg.Card.Item[i];
    if (item.dwType == DRV_RES_MEMORY) {
      item.I.Mem.dwTransAddr = s.grants[i].transAddr;
      item.I.Mem.dwUserAddr = s.grants[i].userAddr;
    } else if (item.dwType == DRV_RES_INTERRUPT) {
      item.I.Int.hInterrupt = s.grants[i].hInterrupt;
    }
  }
  if (!s.locked && s.cardHandle != 0) {
    s.locked = true;
    s.lockOwner = channel;
    s.mappedItems = 0;
    for (DWORD i = 0; i < items; ++i) {
      const DRV_RESOURCE_ITEM& item = reg.Card.Item[i];
      // Counts from the record after the grants went in, so a memory item granted user address 0
      // is not a mapping.
      if (item.dwType == DRV_RES_MEMORY && item.I.Mem.dwUserAddr != 0) ++s.mappedItems;
    }
    reg.hCard = s.cardHandle;
  } else {
    reg.hCard = 0;
  }
}

// Reads fill the caller's buffer and writes are copied into the event; any other command leaves
// both alone.
void Transfer(State& s, DriverEvent& event, DRV_TRANSFER_CMD& cmd) {
  auto* buffer = reinterpret_cast<std::uint8_t*>(cmd.Data);
  if (buffer == nullptr) return;
  if (IsReadCommand(cmd.cmdTrans)) {
    // The lowest byte goes first and the pattern repeats every four bytes: with readValue
    // 0x11223344, a read of five bytes gives 44 33 22 11 44.
    for (DWORD k = 0; k < cmd.dwBytes; ++k) buffer[k] = static_cast<std::uint8_t>(s.readValue >> (8 * (k % 4)));
  } else if (IsWriteCommand(cmd.cmdTrans)) {
    event.data.assign(buffer, buffer + cmd.dwBytes);
  }
}

void Config(State& s, DriverEvent& event, DRV_CONFIG_REC& rec) {
  if (rec.pBuffer == nullptr) return;
  if (rec.fIsRead != 0) {
    // Uses find rather than the index operator so that reading an unset offset gives 0 without
    // creating an entry.
    auto it = s.config.find(rec.dwOffset);
    *rec.pBuffer = it == s.config.end() ? 0 : it->second;
  } else {
    s.config[rec.dwOffset] = *rec.pBuffer;
    auto* bytes = reinterpret_cast<const std::uint8_t*>(rec.pBuffer);
    event.data.assign(bytes, bytes + 4);
  }
}

void InterruptOn(State& s, DriverEvent& event, DRV_INTERRUPT_REC& rec) {
  if (rec.Cmd != nullptr) {
    auto* bytes = reinterpret_cast<const std::uint8_t*>(rec.Cmd);
    // Logs at most four transfer commands, whatever count the record claims.
    event.data.assign(bytes, bytes + sizeof(DRV_TRANSFER_CMD) * std::min(rec.dwCmds, 4u));
  }
  // A refused enable is reported in the record alone, as the call still returns TRUE. It also
  // leaves irqEnabled as it was.
  rec.fEnableOk = s.enableOk ? 1 : 0;
  if (s.enableOk) s.irqEnabled = true;
}

// Blocks until an interrupt is raised or the interrupt is switched off.
BOOL Wait(State& s, std::unique_lock<std::mutex>& lock, DRV_INTERRUPT_REC& rec) {
  if (s.waitFails) return FALSE;
  ++s.pendingWaits;
  // Wakes AwaitPendingWait, which cannot look at pendingWaits until the wait below has released
  // the mutex, so it sees the count only when this thread is really blocked.
  s.changed.notify_all();
  s.changed.wait(lock, [&s] { return !s.irqEnabled || s.raised > 0; });
  --s.pendingWaits;
  // Being switched off wins over raised interrupts, which then stay in raised for a later wait.
  if (!s.irqEnabled) {
    rec.fStopped = 1;
    return TRUE;
  }
  // One wait takes everything raised so far: after two interrupts it reports 2, and after one more
  // the next wait reports 3. If several waits are pending, the first to run takes them all and the
  // others go on blocking.
  s.counter += s.raised;
  s.raised = 0;
  rec.dwCounter = s.counter;
  rec.dwLost = 0;
  rec.fStopped = 0;
  return TRUE;
}

class ScriptedChannel final : public mx::kernel::DeviceChannel {
 public:
  ScriptedChannel(std::shared_ptr<State> state, int id) : m_state(std::move(state)), m_id(id) {}

  // Closing is logged under the channel's number. The lock guard ends with the body, before
  // m_state is destroyed, so the mutex still exists when it is unlocked.
  ~ScriptedChannel() override {
    std::lock_guard lock(m_state->mutex);
    DriverEvent event;
    event.kind = DriverEvent::kClose;
    event.channel = m_id;
    m_state->events.push_back(std::move(event));
    // A registration ends with the channel that made it.
    if (m_state->locked && m_state->lockOwner == m_id) m_state->locked = false;
  }

  BOOL Control(DWORD code, void* record, DWORD size) override {
    State& s = *m_state;
    // A unique_lock, because Wait has to hand it to the condition variable.
    std::unique_lock lock(s.mutex);
    DriverEvent event;
    event.kind = DriverEvent::kCall;
    event.channel = m_id;
    event.code = code;
    event.size = size;
    event.record = record;
    if (record != nullptr) {
      auto* bytes = static_cast<const std::uint8_t*>(record);
      // Copied before any answer runs, since answers overwrite the record in place.
      event.sent.assign(bytes, bytes + size);
    }
    const std::size_t index = s.events.size();
    // Logged ahead of the failure check, so calls made to fail appear in the log too. It is a copy
    // because the answer may still add data to event.
    s.events.push_back(event);
    if (s.failing.count(code) != 0) return FALSE;
    s.changed.notify_all();

    auto custom = s.answers.find(code);
    if (custom != s.answers.end()) {
      // Under the lock: a wait answered on the wait thread writes the same interrupt record that
      // a disable on the main thread copies into the log.
      custom->second(record, size);
      // A replaced answer can change the record but not the result, and the event's data stays
      // empty.
      return TRUE;
    }
    BOOL result = TRUE;
    switch (code) {
      case DRV_CODE_GET_VERSION:
        if (auto* rec = RecordAs<DRV_VERSION_REC>(record, size)) rec->dwVersion = s.version;
        break;
      case DRV_CODE_FIND_CARDS:
        if (auto* rec = RecordAs<DRV_SCAN_REC>(record, size)) {
          // Lists every scripted card up to the array's limit; the ids being searched for play no
          // part.
          rec->dwCards = static_cast<DWORD>(std::min<std::size_t>(s.cards.size(), DRV_MAX_CARDS));
          for (DWORD i = 0; i < rec->dwCards; ++i) rec->cardSlot[i] = s.cards[i];
        }
        break;
      case DRV_CODE_GET_RESOURCES:
        if (auto* rec = RecordAs<DRV_CARD_INFO_REC>(record, size)) rec->Card = s.resources;
        break;
      case DRV_CODE_LOCK_CARD:
        if (auto* rec = RecordAs<DRV_REGISTRATION_REC>(record, size)) Lock(s, m_id, *rec);
        break;
      case DRV_CODE_RELEASE_CARD:
        if (auto* rec = RecordAs<DRV_REGISTRATION_REC>(record, size)) {
          // A handle other than the one granted releases nothing, and the call still succeeds.
          if (s.locked && rec->hCard == s.cardHandle) s.locked = false;
        }
        break;
      case DRV_CODE_CONFIG_ACCESS:
        if (auto* rec = RecordAs<DRV_CONFIG_REC>(record, size)) Config(s, event, *rec);
        break;
      case DRV_CODE_TRANSFER:
        if (auto* rec = RecordAs<DRV_TRANSFER_CMD>(record, size)) Transfer(s, event, *rec);
        break;
      case DRV_CODE_IRQ_ON:
        if (auto* rec = RecordAs<DRV_INTERRUPT_REC>(record, size)) InterruptOn(s, event, *rec);
        break;
      case DRV_CODE_IRQ_OFF:
        s.irqEnabled = false;
        s.changed.notify_all();
        break;
      case DRV_CODE_IRQ_WAIT:
        if (auto* rec = RecordAs<DRV_INTERRUPT_REC>(record, size)) result = Wait(s, lock, *rec);
        break;
      default: result = FALSE; break;
    }
    // A wait gives up the lock while it blocks, so only the other calls keep their place in the log.
    if (code != DRV_CODE_IRQ_WAIT) s.events[index].data = std::move(event.data);
    return result;
  }

 private:
  std::shared_ptr<State> m_state;
  int m_id;
};

class ScriptedDevice final : public mx::kernel::Device {
 public:
  explicit ScriptedDevice(std::shared_ptr<State> state) : m_state(std::move(state)) {}

  std::unique_ptr<mx::kernel::DeviceChannel> OpenChannel(const mx::kernel::ChannelOpenRequest& request) override {
    std::lock_guard lock(m_state->mutex);
    // A refused open uses up no channel number and leaves no event.
    if (m_state->refuseOpen) return nullptr;
    DriverEvent event;
    event.kind = DriverEvent::kOpen;
    event.channel = ++m_state->channels;
    event.request = request;
    m_state->events.push_back(event);
    // The channel shares ownership of State, so it can outlive the ScriptedDriver and still log
    // its close.
    return std::make_unique<ScriptedChannel>(m_state, event.channel);
  }

 private:
  std::shared_ptr<State> m_state;
};

constexpr const char* kDeviceName = "WINDRVR.vxd";

}  // namespace

ScriptedDriver::ScriptedDriver() : m_state(std::make_shared<State>()) {
  mx::kernel::RegisterDevice(kDeviceName, std::make_shared<ScriptedDevice>(m_state));
}

ScriptedDriver::~ScriptedDriver() { mx::kernel::UnregisterDevice(kDeviceName); }

void ScriptedDriver::RefuseOpen(bool refuse) {
  std::lock_guard lock(m_state->mutex);
  m_state->refuseOpen = refuse;
}

void ScriptedDriver::SetVersion(DWORD version) {
  std::lock_guard lock(m_state->mutex);
  m_state->version = version;
}

void ScriptedDriver::AddCard(DWORD bus, DWORD slot, DWORD function) {
  std::lock_guard lock(m_state->mutex);
  m_state->cards.push_back(DRV_PCI_LOCATION{bus, slot, function});
}

// When the list is full, nothing is stored and the returned index equals DRV_MAX_ITEMS, which is
// no valid item.
DWORD ScriptedDriver::AddItem(const DRV_RESOURCE_ITEM& item, ItemGrant grant) {
  std::lock_guard lock(m_state->mutex);
  DRV_RESOURCE_LIST& list = m_state->resources;
  const DWORD index = list.dwItems;
  if (index >= DRV_MAX_ITEMS) return index;
  list.Item[index] = item;
  list.dwItems = index + 1;
  m_state->grants.resize(index + 1);
  m_state->grants[index] = grant;
  return index;
}

DWORD ScriptedDriver::AddMemoryItem(DWORD physBase, DWORD bytes, ItemGrant grant) {
  DRV_RESOURCE_ITEM item{};
  item.dwType = DRV_RES_MEMORY;
  item.I.Mem.dwPhysicalAddr = physBase;
  item.I.Mem.dwBytes = bytes;
  return AddItem(item, grant);
}

DWORD ScriptedDriver::AddIoItem(DWORD portBase, DWORD bytes) {
  DRV_RESOURCE_ITEM item{};
  item.dwType = DRV_RES_IO;
  item.I.IO.dwAddr = portBase;
  item.I.IO.dwBytes = bytes;
  return AddItem(item);
}

DWORD ScriptedDriver::AddInterruptItem(std::uint32_t hInterrupt, DWORD notSharable) {
  DRV_RESOURCE_ITEM item{};
  item.dwType = DRV_RES_INTERRUPT;
  item.fNotSharable = notSharable;
  item.I.Int.dwInterrupt = 11;
  ItemGrant grant;
  grant.hInterrupt = hInterrupt;
  return AddItem(item, grant);
}

DRV_RESOURCE_LIST ScriptedDriver::Resources() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->resources;
}

void ScriptedDriver::SetCardHandle(DWORD hCard) {
  std::lock_guard lock(m_state->mutex);
  m_state->cardHandle = hCard;
}

void ScriptedDriver::SetConfig(DWORD offset, DWORD value) {
  std::lock_guard lock(m_state->mutex);
  m_state->config[offset] = value;
}

DWORD ScriptedDriver::Config(DWORD offset) const {
  std::lock_guard lock(m_state->mutex);
  auto it = m_state->config.find(offset);
  return it == m_state->config.end() ? 0 : it->second;
}

void ScriptedDriver::SetReadValue(DWORD value) {
  std::lock_guard lock(m_state->mutex);
  m_state->readValue = value;
}

// A later answer for the same code replaces the earlier one. Fail takes precedence over both, and
// nothing here removes a code from the failing set.
void ScriptedDriver::Answer(DWORD code, AnswerFn answer) {
  std::lock_guard lock(m_state->mutex);
  m_state->answers[code] = std::move(answer);
}

void ScriptedDriver::Fail(DWORD code) {
  std::lock_guard lock(m_state->mutex);
  m_state->failing.insert(code);
}

void ScriptedDriver::SetEnableOk(bool ok) {
  std::lock_guard lock(m_state->mutex);
  m_state->enableOk = ok;
}

void ScriptedDriver::SetWaitFails(bool fails) {
  std::lock_guard lock(m_state->mutex);
  m_state->waitFails = fails;
}

// Counts up even while the interrupt is off; a wait reports the total once the interrupt is on.
void ScriptedDriver::RaiseInterrupts(DWORD count) {
  std::lock_guard lock(m_state->mutex);
  m_state->raised += count;
  m_state->changed.notify_all();
}

void ScriptedDriver::AwaitPendingWait() {
  std::unique_lock lock(m_state->mutex);
  m_state->changed.wait(lock, [this] { return m_state->pendingWaits > 0; });
}

// Counts log entries afresh at each wake, so calls made before this one count too, and a count of
// 0 returns at once. A counted interrupt wait may still be blocked.
void ScriptedDriver::AwaitCall(DWORD code, std::size_t count) {
  std::unique_lock lock(m_state->mutex);
  m_state->changed.wait(lock, [this, code, count] {
    std::size_t seen = 0;
    for (const DriverEvent& event : m_state->events) {
      seen += event.kind == DriverEvent::kCall && event.code == code ? 1 : 0;
    }
    return seen >= count;
  });
}

int ScriptedDriver::PendingWaits() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->pendingWaits;
}

// Returns a copy, so the caller can walk it while other threads go on logging.
std::vector<DriverEvent> ScriptedDriver::Events() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->events;
}

// Takes no lock itself: Events locks the mutex, which is not recursive. Moving entries out is fine
// because they belong to that copy.
std::vector<DriverEvent> ScriptedDriver::Calls() const {
  std::vector<DriverEvent> calls;
  for (DriverEvent& event : Events()) {
    if (event.kind == DriverEvent::kCall) calls.push_back(std::move(event));
  }
  return calls;
}

std::vector<DriverEvent> ScriptedDriver::CallsWith(DWORD code) const {
  std::vector<DriverEvent> calls;
  for (DriverEvent& event : Calls()) {
    if (event.code == code) calls.push_back(std::move(event));
  }
  return calls;
}

std::vector<DWORD> ScriptedDriver::CallCodes() const {
  std::vector<DWORD> codes;
  for (const DriverEvent& event : Calls()) codes.push_back(event.code);
  return codes;
}

int ScriptedDriver::OpenCount() const {
  int n = 0;
  for (const DriverEvent& event : Events()) n += event.kind == DriverEvent::kOpen ? 1 : 0;
  return n;
}

int ScriptedDriver::CloseCount() const {
  int n = 0;
  for (const DriverEvent& event : Events()) n += event.kind == DriverEvent::kClose ? 1 : 0;
  return n;
}

int ScriptedDriver::HeldLocks() const {
  std::lock_guard lock(m_state->mutex);
  return m_state->locked ? 1 : 0;
}

int ScriptedDriver::HeldMappings() const {
  std::lock_guard lock(m_state->mutex);
  // mappedItems keeps its last value after a release, so it counts only while the card is locked.
  return m_state->locked ? m_state->mappedItems : 0;
}

// Empties the log only; the script, the lock, the interrupt state and the channel numbering carry
// on.
void ScriptedDriver::ClearLog() {
  std::lock_guard lock(m_state->mutex);
  m_state->events.clear();
}

}  // namespace mx::test
