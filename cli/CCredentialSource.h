#pragma once
// Where `pavoke-cli retrieve` gets the account from, field by field, first
// found wins:
//   1. the settings file (--settings FILE, by default the window's own file:
//      the one beside the `pavoke` program, or the per-user one), section
//      "Account", keys "Email" and "Password";
//   2. the environment: PAVOKE_EMAIL and PAVOKE_PASSWORD;
//   3. a prompt on the terminal (the password is not echoed).
// The settings file is only read, never written.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "retrieval/Credentials.h"

class CCredentialSource {
 public:
  // Asks for one value; nothing when it cannot (no terminal, Ctrl-C).
  using Prompt = std::function<std::optional<std::string>(const std::string& prompt, bool echo)>;

  // The window's settings file as the window finds it, for a `pavoke`
  // program in the same folder as the running executable.
  static std::filesystem::path WindowSettingsPath();

  // Reads the credentials; empty fields when no source had them.
  static Credentials Load(const std::filesystem::path& settingsFile, const Prompt& prompt);
};
