#pragma once
// The notes folder.
#include <string>

#include "common/decode.h"

// One file that a new knowledge base is created with.
struct BrainFile {
  std::string path;
  std::string content;
};

template <>
struct decode::Record<BrainFile> {
  static constexpr std::string_view name = "BrainFile";
  static constexpr auto fields = std::make_tuple(field("path", &BrainFile::path), field("content", &BrainFile::content));
};
