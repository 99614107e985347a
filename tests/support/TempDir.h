#pragma once
// A fresh temporary folder for one test, removed with everything in it when
// the test ends. `Enter` makes it the current directory for the test's
// duration (the archive is opened by bare name in the current directory).
#include <filesystem>
#include <string>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  std::filesystem::path file(const std::string& name) const { return m_path / name; }

  // Makes this folder the current directory until the TempDir goes away.
  void Enter();

 private:
  std::filesystem::path m_path;
  std::filesystem::path m_previous;
};
