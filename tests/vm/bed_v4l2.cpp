// SPDX-License-Identifier: MIT
// The bed's program on a V4L2 node, run inside the guest:
//   state NODE                 what the driver holds now: "input N", "mute V", "auto_mute V" (or
//                              "auto_mute none"), "driver D", "card C", "inputs LIST"
//   set NODE CONTROL VALUE     control mute or auto_mute set to VALUE, as a TV program would
//   hold NODE open|stream|record   another program on the card: open, streaming, or holding
//                              the priority record; says "held" and keeps it until killed
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/v4l2_card.h"

namespace {

using mx::driver::Refusal;
using mx::driver::V4l2Card;

int Fail(const Refusal& why) {
  std::printf("%s\n", why.Text().c_str());
  return 1;
}

int State(const V4l2Card& card) {
  Refusal why;
  const auto identity = card.Identity(why);
  const auto input = card.CurrentInput(why);
  const auto mute = card.Control(V4L2_CID_AUDIO_MUTE, why);
  const auto inputs = card.Inputs(why);
  if (!identity || !input || !mute || !inputs) return Fail(why);
  std::printf("input %u\nmute %d\n", *input, *mute);
  if (card.HasControl(mx::driver::kBttvAutoMuteControl)) {
    const auto autoMute = card.Control(mx::driver::kBttvAutoMuteControl, why);
    if (!autoMute) return Fail(why);
    std::printf("auto_mute %d\n", *autoMute);
  } else {
    std::puts("auto_mute none");
  }
  std::printf("driver %s\ncard %s\ninputs %s\n", identity->driver.c_str(), identity->card.c_str(),
              mx::driver::V4l2InputList(*inputs).c_str());
  return 0;
}

// The node's descriptor, for what the route itself never does (stream, take the priority).
int Descriptor(const std::string& node) {
  const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) std::printf("cannot open %s: %s\n", node.c_str(), std::strerror(errno));
  return fd;
}

// Streaming with two mapped buffers, as a viewer streams (bttv maps them only shared and
// writable); the step that failed, or null.
const char* Stream(int fd) {
  v4l2_requestbuffers request{};
  request.count = 2;
  request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  request.memory = V4L2_MEMORY_MMAP;
  if (::ioctl(fd, VIDIOC_REQBUFS, &request) != 0 || request.count == 0) return "VIDIOC_REQBUFS";
  for (unsigned i = 0; i < request.count; ++i) {
    v4l2_buffer buffer{};
    buffer.index = i;
    buffer.type = request.type;
    buffer.memory = request.memory;
    if (::ioctl(fd, VIDIOC_QUERYBUF, &buffer) != 0) return "VIDIOC_QUERYBUF";
    if (::mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, buffer.m.offset) == MAP_FAILED)
      return "mmap";
    if (::ioctl(fd, VIDIOC_QBUF, &buffer) != 0) return "VIDIOC_QBUF";
  }
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  return ::ioctl(fd, VIDIOC_STREAMON, &type) == 0 ? nullptr : "VIDIOC_STREAMON";
}

int Hold(const std::string& node, const std::string& how) {
  const int fd = Descriptor(node);
  if (fd < 0) return 1;
  const char* failed = nullptr;
  if (how == "stream") failed = Stream(fd);
  __u32 priority = V4L2_PRIORITY_RECORD;
  if (how == "record" && ::ioctl(fd, VIDIOC_S_PRIORITY, &priority) != 0) failed = "VIDIOC_S_PRIORITY";
  if (failed != nullptr) {
    std::printf("cannot %s %s: %s: %s\n", how.c_str(), node.c_str(), failed, std::strerror(errno));
    return 1;
  }
  std::puts("held");
  std::fflush(stdout);
  ::pause();  // until killed
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string command = argv[1], node = argv[2];
  if (command == "hold" && argc == 4) return Hold(node, argv[3]);
  Refusal why;
  const V4l2Card card = V4l2Card::Open(mx::driver::Sysroot::FromEnvironment(), node, why);
  if (!card.valid()) return Fail(why);
  if (command == "state" && argc == 3) return State(card);
  if (command == "set" && argc == 5) {
    const std::string control = argv[3];
    const std::uint32_t id = control == "mute" ? V4L2_CID_AUDIO_MUTE : mx::driver::kBttvAutoMuteControl;
    v4l2_control value{id, static_cast<__s32>(std::strtol(argv[4], nullptr, 10))};
    const int fd = Descriptor(node);
    if (fd < 0 || ::ioctl(fd, VIDIOC_S_CTRL, &value) != 0) {
      std::printf("cannot set %s: %s\n", control.c_str(), std::strerror(errno));
      return 1;
    }
    return 0;
  }
  return 2;
}
