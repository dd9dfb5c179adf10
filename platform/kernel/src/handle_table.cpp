// SPDX-License-Identifier: MIT
#include "handle_table.h"

#include <mutex>
#include <unordered_map>

namespace mx::kernel {
namespace {

// Maps numeric handles to shared objects under one mutex. Lookup hands out a further reference and
// removal passes the table's own one to the caller, so an object dies with its last holder,
// outside the lock.
struct HandleTable {
  std::mutex mutex;
  std::unordered_map<UINT_PTR, std::shared_ptr<KernelObject>> objects;
  UINT_PTR next = 0;
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;  // outlives every static destructor that closes
  return *table;
}

}  // namespace

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& table = Table();
  std::lock_guard lock(table.mutex);
  // Handles are multiples of 4 as on Windows; 0 and all ones are never handed out.
  do {
    // Counts on from the last handle issued (4, 8, 12), so a closed number comes back only after
    // the counter wraps.
    table.next += 4;
  } while (table.next == 0 || table.objects.count(table.next) != 0);
  table.objects.emplace(table.next, std::move(object));
  return reinterpret_cast<HANDLE>(table.next);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  HandleTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto it = table.objects.find(reinterpret_cast<UINT_PTR>(handle));
  return it == table.objects.end() ? nullptr : it->second;
}

std::shared_ptr<KernelObject> RemoveHandle(HANDLE handle) {
  HandleTable& table = Table();
  std::lock_guard lock(table.mutex);
  auto it = table.objects.find(reinterpret_cast<UINT_PTR>(handle));
  if (it == table.objects.end()) return nullptr;
  // Moved out before the erase: a destructor run here that closed another handle would deadlock on
  // the mutex.
  std::shared_ptr<KernelObject> object = std::move(it->second);
  table.objects.erase(it);
  return object;
}

}  // namespace mx::kernel
