/*
 * Gathers the account for retrieve field by field: first the settings file, then the environment,
 * then an interactive prompt. It also locates the settings file that the window program uses.
 */
#include "cli/CCredentialSource.h"

#include <cstdlib>

#include "platform/CIniFile.h"
#include "platform/ProgramFile.h"
#include "platform/SettingsLocation.h"

namespace {

// An unset variable reads as empty, which sends the field on to the next source.
std::string FromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

}  // namespace

std::filesystem::path CCredentialSource::WindowSettingsPath() {
  // The window is the program "pavoke" installed (or built) beside this one.
  const std::filesystem::path window = platform::ProgramFile().parent_path() / "pavoke";
  // Either environment variable may be null; ChooseSettingsPath receives them as they are.
  return settings::ChooseSettingsPath(window, std::getenv("XDG_CONFIG_HOME"), std::getenv("HOME"));
}

Credentials CCredentialSource::Load(const std::filesystem::path& settingsFile, const Prompt& prompt) {
  Credentials account;
  const CIniFile ini(settingsFile);  // a missing file reads as empty
  account.email = ini.ReadString("Account", "Email", "");
  account.password = ini.ReadString("Account", "Password", "");

  if (account.email.empty()) account.email = FromEnvironment("PAVOKE_EMAIL");
  if (account.password.empty()) account.password = FromEnvironment("PAVOKE_PASSWORD");

  if (account.email.empty()) account.email = prompt("E-mail: ", true).value_or("");
  // The password is asked for only when an email is known; a prompt that yields nothing leaves the
  // field empty.
  if (account.password.empty() && !account.email.empty()) {
    account.password = prompt("Password: ", false).value_or("");
  }
  return account;
}
