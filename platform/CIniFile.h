#pragma once
// An INI file read once and written back whole: the settings file.
// Values are narrow texts (UTF-8) and come back exactly as they were written:
// a value with blanks at either end, or one enclosed in double quotes, is
// stored inside an extra pair of double quotes, which reading removes (the
// same rule as the private-profile functions of the original platform).
// Sections, keys and comments that the program does not use are kept.
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

class CIniStore;

// Writing the file failed; the file on disk is unchanged.
class CIniFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class CIniFile {
 public:
  // Reads `path` if it exists; a missing or unreadable file reads as empty.
  explicit CIniFile(std::filesystem::path path);
  ~CIniFile();
  CIniFile(const CIniFile&) = delete;
  CIniFile& operator=(const CIniFile&) = delete;

  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& defaultValue) const;
  // Changes the value in memory; UpdateFile() writes it.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);

  // Writes the whole file atomically with mode 0600 (it holds a password):
  // a temporary file beside it, then a rename. Throws CIniFileError.
  void UpdateFile();

  const std::filesystem::path& FileName() const { return m_path; }

 private:
  std::filesystem::path m_path;
  std::unique_ptr<CIniStore> m_ini;
  bool m_unreadable = false;  // the file exists but could not be read
};
