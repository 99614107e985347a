#pragma once
// The account a retrieval signs in with: narrow texts as the settings hold them.
#include <string>

struct Credentials {
  std::string email;
  std::string password;
};
