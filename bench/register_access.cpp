// SPDX-License-Identifier: MIT
// Register access on a memory space, through the card access layer and the real driver service
// on a virtual Bt878 (MUXAPHON_SYSROOT names its tree).
//
//   bench-register-access --count     1,000 BTDRV_ReadDword and 1,000 BTDRV_WriteDword between
//                                     two marker writes (so strace can count the system calls
//                                     in between); prints the driver calls they made
//   bench-register-access [Google Benchmark options]
//                                     time per access, against a plain load and store
//
// The driver service is reached through a pass-through device under its own name that counts
// every control call, so the count is what the layer asked of the driver.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>

#include <benchmark/benchmark.h>

#include "btdrv/btdrv.h"
#include "driver/pci_driver.h"
#include "mx/device_namespace.h"

namespace {

constexpr DWORD kVendor = 0x109E;
constexpr DWORD kBt878 = 0x036E;
constexpr DWORD kGpioData = 0x200;
constexpr int kAccesses = 1000;

std::atomic<long> g_driverCalls{0};

class CountingChannel : public mx::kernel::DeviceChannel {
 public:
  explicit CountingChannel(std::unique_ptr<mx::kernel::DeviceChannel> inner) : m_inner(std::move(inner)) {}
  BOOL Control(DWORD code, void* record, DWORD size) override {
    g_driverCalls.fetch_add(1, std::memory_order_relaxed);
    return m_inner->Control(code, record, size);
  }

 private:
  std::unique_ptr<mx::kernel::DeviceChannel> m_inner;
};

class CountingDevice : public mx::kernel::Device {
 public:
  std::unique_ptr<mx::kernel::DeviceChannel> OpenChannel(const mx::kernel::ChannelOpenRequest& request) override {
    std::unique_ptr<mx::kernel::DeviceChannel> inner = m_driver->OpenChannel(request);
    if (!inner) return nullptr;
    return std::make_unique<CountingChannel>(std::move(inner));
  }

 private:
  std::shared_ptr<mx::kernel::Device> m_driver = mx::driver::CreatePciDriver();
};

// The first Bt878, opened without interrupts; exits with a message when there is none or its
// space 0 is not a mapped memory space (then the figures would measure something else).
BTDRV_HANDLE OpenCard() {
  mx::kernel::RegisterDevice(mx::driver::kPciDriverDeviceName, std::make_shared<CountingDevice>());
  BTDRV_HANDLE hCard = nullptr;
  if (BTDRV_Open(&hCard, kVendor, kBt878, 0, 0) == 0) {
    std::fprintf(stderr, "bench-register-access: no Bt878 under MUXAPHON_SYSROOT: %s", BTDRV_ErrorText);
    std::exit(1);
  }
  if (!BTDRV_IsSpaceActive(hCard, 0) || hCard->addrSpace[0].fIsMemory == 0) {
    std::fprintf(stderr, "bench-register-access: space 0 of the card is not a memory space\n");
    std::exit(1);
  }
  return hCard;
}

BTDRV_HANDLE g_hCard = nullptr;

// A write to no file: one system call that strace shows, and nothing else.
void Marker(const char* text) {
  ssize_t ignored = ::write(-1, text, std::strlen(text));
  (void)ignored;
}

int Count() {
  const long before = g_driverCalls.load();
  DWORD sum = 0;
  Marker("bench-begin");
  for (int i = 0; i < kAccesses; ++i) sum += BTDRV_ReadDword(g_hCard, 0, kGpioData);
  for (int i = 0; i < kAccesses; ++i) BTDRV_WriteDword(g_hCard, 0, kGpioData, static_cast<DWORD>(i));
  Marker("bench-end");
  const long calls = g_driverCalls.load() - before;
  std::printf("driver_calls %ld\nchecksum %u\n", calls, sum);
  return 0;
}

void BM_ReadDword(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(BTDRV_ReadDword(g_hCard, 0, kGpioData));
}

void BM_WriteDword(benchmark::State& state) {
  DWORD value = 0;
  for (auto _ : state) BTDRV_WriteDword(g_hCard, 0, kGpioData, ++value);
}

// The floor: one volatile load or store at the address the driver mapped.
volatile DWORD* MappedGpioData() {
  const DRV_RESOURCE_ITEM& item = g_hCard->cardReg.Card.Item[g_hCard->addrSpace[0].dwItemIndex];
  return reinterpret_cast<volatile DWORD*>(item.I.Mem.dwUserAddr + kGpioData);
}

void BM_PlainLoad(benchmark::State& state) {
  volatile DWORD* reg = MappedGpioData();
  for (auto _ : state) benchmark::DoNotOptimize(*reg);
}

void BM_PlainStore(benchmark::State& state) {
  volatile DWORD* reg = MappedGpioData();
  DWORD value = 0;
  for (auto _ : state) *reg = ++value;
}

BENCHMARK(BM_ReadDword);
BENCHMARK(BM_PlainLoad);
BENCHMARK(BM_WriteDword);
BENCHMARK(BM_PlainStore);

}  // namespace

int main(int argc, char** argv) {
  g_hCard = OpenCard();
  if (argc > 1 && std::strcmp(argv[1], "--count") == 0) return Count();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
