// SPDX-License-Identifier: MIT
#include "driver/v4l2_sources.h"

#include <algorithm>
#include <cctype>

namespace mx::driver {
namespace {

enum class Source { Tuner, Video1, Video2, SVideo };

Source SourceOf(long source) {
  switch (source) {
    case 1: return Source::Video1;
    case 2: return Source::Video2;
    case 3: return Source::SVideo;
    default: return Source::Tuner;
  }
}

// "S-Video", "S-Video 0", "SVideo", "s video": the letters, without blanks, dashes or underscores.
bool SaysSVideo(const std::string& name) {
  std::string letters;
  for (const char c : name) {
    if (c == ' ' || c == '-' || c == '_') continue;
    letters += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return letters.find("svideo") != std::string::npos;
}

const V4l2Input* FirstSVideo(const std::vector<V4l2Input>& inputs) {
  for (const V4l2Input& input : inputs) {
    if (!input.tuner && SaysSVideo(input.name)) return &input;
  }
  return nullptr;
}

}  // namespace

const V4l2Input* ChooseV4l2Input(const std::vector<V4l2Input>& inputs, long source) {
  const Source wanted = SourceOf(source);
  if (wanted == Source::Tuner) {
    for (const V4l2Input& input : inputs) {
      if (input.tuner) return &input;
    }
    return nullptr;
  }
  const V4l2Input* sVideo = FirstSVideo(inputs);
  if (wanted == Source::SVideo) return sVideo;
  std::vector<const V4l2Input*> others;
  for (const V4l2Input& input : inputs) {
    if (!input.tuner && &input != sVideo) others.push_back(&input);
  }
  // The drivers list inputs in index order; the rule does not rely on it.
  std::sort(others.begin(), others.end(), [](const V4l2Input* a, const V4l2Input* b) { return a->index < b->index; });
  const std::size_t rank = wanted == Source::Video1 ? 0 : 1;
  return rank < others.size() ? others[rank] : nullptr;
}

const char* V4l2SourceName(long source) {
  switch (SourceOf(source)) {
    case Source::Video1: return "Video1";
    case Source::Video2: return "Video2";
    case Source::SVideo: return "S-Video";
    case Source::Tuner: break;
  }
  return "Tuner";
}

std::string V4l2InputList(const std::vector<V4l2Input>& inputs) {
  std::string list;
  for (const V4l2Input& input : inputs) {
    if (!list.empty()) list += ", ";
    list += std::to_string(input.index) + " " + input.name;
  }
  return list.empty() ? "none" : list;
}

}  // namespace mx::driver
