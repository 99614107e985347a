#pragma once
// Small helpers shared by the web client's tests.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "mixiLib/CMixi.h"
#include "tests/support/FakeMixiServer.h"

namespace mixitest {

inline constexpr const char* kEmail = "user@example.com";
inline constexpr const char* kPassword = "secret";

// A 32-digit lower-case id that differs for every n.
inline std::string IdFor(int n) {
  char text[33];
  std::snprintf(text, sizeof text, "%08x89abcdef0123456789abcdef", static_cast<unsigned>(n));
  return text;
}

inline std::wstring WideId(int n) {
  const std::string id = IdFor(n);
  return std::wstring(id.begin(), id.end());
}

inline FakeMixiServer::Message SimpleMessage(int n) {
  FakeMixiServer::Message m;
  m.id = IdFor(n);
  m.userId = 1000 + n;
  m.nickname = "user" + std::to_string(n);
  m.title = "title " + std::to_string(n);
  m.bodyLines = {"body of " + std::to_string(n)};
  return m;
}

// Messages 1..count, message `count` newest (listed first).
inline std::vector<FakeMixiServer::Message> NumberedMessages(int count) {
  std::vector<FakeMixiServer::Message> messages;
  for (int n = count; n >= 1; --n) messages.push_back(SimpleMessage(n));
  return messages;
}

// A client aimed at `site` with its credentials.
inline std::unique_ptr<CMixi> ClientFor(const FakeMixiServer& site, const std::string& email = kEmail,
                                        const std::string& password = kPassword) {
  auto mixi = std::make_unique<CMixi>(email, password, L"Pavoke");
  mixi->SetServer(L"127.0.0.1", static_cast<std::uint16_t>(site.port()));
  return mixi;
}

// Page text from lines (UTF-8), each ended by "\n", encoded as the site does.
inline std::string Page(const std::vector<std::string>& lines) {
  std::string page;
  for (const auto& line : lines) page += line + "\n";
  return FakeMixiServer::ToEucJp(page);
}

// A loopback port that was just free and has nothing listening on it: a
// connection to it is refused. 0 when no port could be had.
inline std::uint16_t DeadLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
  close(fd);
  return bound ? ntohs(address.sin_port) : 0;
}

// The site's sign-in form as its pages show it when a session lapsed.
inline std::string SignInFormPage() {
  return Page({"<html><head><title>mixi</title></head><body>", "<form action=\"/login.pl\" method=\"post\">",
               "<input type=\"text\" name=\"email\"><input type=\"password\" name=\"password\">", "</form>",
               "</body></html>"});
}

}  // namespace mixitest
