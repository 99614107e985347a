#pragma once
// Reads the records of a page file back, one at a time, in file order. Only
// the record being read is held in memory.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/CFileDescriptor.h"
#include "store/WarcRecord.h"

class WholeGzipMembers;

class CPageFileReader {
 public:
  // Throws PageFileError when the file cannot be opened.
  explicit CPageFileReader(const std::wstring& path);
  ~CPageFileReader();
  CPageFileReader(const CPageFileReader&) = delete;
  CPageFileReader& operator=(const CPageFileReader&) = delete;

  // Reads the next record into `record`; false after the last one. Throws
  // PageFileError when the file cannot be read or a record or its gzip member
  // is damaged or truncated (the message gives the member's byte offset).
  bool Next(WarcRecord& record);

 private:
  bool Have(std::size_t count);
  std::string_view Line();
  void ReadFields(WarcRecord& record);
  std::uint64_t BlockLength(const WarcRecord& record);
  [[noreturn]] void ThrowDamaged(const std::string& why) const;
  [[noreturn]] void ThrowInputProblem() const;

  std::string m_name;
  CFileDescriptor m_file;
  std::unique_ptr<WholeGzipMembers> m_members;
  std::unique_ptr<char[]> m_chunk;  // what one read inflates
  std::string m_buffer;  // inflated bytes; the record being read starts at m_pos
  std::size_t m_pos = 0;
  std::uint64_t m_chunkMember = 0;   // the member the bytes read last came from
  std::uint64_t m_recordMember = 0;  // the member the record being read starts in
};
