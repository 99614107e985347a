#pragma once
// The name pattern for a temporary file or folder beside `target`, for
// mkstemp/mkdtemp: ".<name>.tmp-XXXXXX" in the target's folder (or ".").
// Writing there and renaming onto the target replaces it in one step.
#include <filesystem>
#include <string>

inline std::string TemporarySiblingPattern(const std::filesystem::path& target) {
  std::filesystem::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  std::string name = ".";
  name += target.filename().string();
  name += ".tmp-XXXXXX";
  return (folder / name).string();
}
