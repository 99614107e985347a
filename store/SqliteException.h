#pragma once
// Root of the layer's exceptions. what() names the class; the text that
// explains the failure is message().
#include <exception>
#include <string>
#include <utility>

namespace sqlite3plus {

class SqliteException : public std::exception {
 public:
  explicit SqliteException(std::string message) : m_message(std::move(message)) {}
  ~SqliteException() override = default;
  const char* what() const noexcept override { return "SqliteException"; }
  const std::string& message() const noexcept { return m_message; }

 private:
  std::string m_message;
};

}  // namespace sqlite3plus
