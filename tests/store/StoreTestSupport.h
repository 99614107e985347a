#pragma once
// Helpers for the archive tests: a raw SQLite handle to arrange and inspect
// files behind the store's back, file snapshots, test identifiers, and a way
// to run a check as an unprivileged user (the tests run as root in CI, and
// root ignores permission bits).
#include <sqlite3.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "ids/MessageId.h"

namespace storetest {

// A connection through the C API, outside the layer under test.
class RawDb {
 public:
  explicit RawDb(const std::filesystem::path& file) {
    if (sqlite3_open(file.c_str(), &m_db) != SQLITE_OK) {
      const std::string message = sqlite3_errmsg(m_db);
      sqlite3_close(m_db);
      throw std::runtime_error("raw open failed: " + message);
    }
  }
  ~RawDb() { sqlite3_close(m_db); }
  RawDb(const RawDb&) = delete;
  RawDb& operator=(const RawDb&) = delete;

  sqlite3* handle() const { return m_db; }

  // Runs SQL text; returns SQLite's result code.
  int exec(const std::string& sql) { return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr); }

  // The rows of a query, every column as UTF-8 text ("<NULL>" for NULL).
  std::vector<std::vector<std::string>> rows(const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      throw std::runtime_error("raw prepare failed: " + std::string(sqlite3_errmsg(m_db)));
    }
    std::vector<std::vector<std::string>> result;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const auto* text = sqlite3_column_text(stmt, i);
        row.push_back(text ? reinterpret_cast<const char*>(text) : "<NULL>");
      }
      result.push_back(std::move(row));
    }
    sqlite3_finalize(stmt);
    return result;
  }

  std::string value(const std::string& sql) {
    const auto all = rows(sql);
    return all.empty() || all[0].empty() ? "<none>" : all[0][0];
  }

 private:
  sqlite3* m_db = nullptr;
};

inline std::string FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// A distinct, non-null identifier per number.
inline MessageId TestId(std::uint32_t n) {
  MessageId id;
  id.Data1 = n;
  id.Data2 = 0xBEEF;
  id.Data4[7] = 0x5A;
  return id;
}

// Runs `check` in a child process as user and group 65534 ("nobody") when
// this process is root, else as this user; returns the child's exit status
// (`check`'s result), or -1 when the child could not drop its privileges or
// died. Keep `check` free of gtest assertions: report through the status.
inline int RunUnprivileged(const std::function<int()>& check) {
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    int status = 101;
    try {
      status = check();
    } catch (...) {
      status = 102;
    }
    _exit(status);
  }
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace storetest
