// The settings file: exact values, kept content, mode, atomic replacement,
// write failures and where the file lives.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/CIniFile.h"
#include "platform/SettingsLocation.h"
#include "tests/app/AppTestSupport.h"

namespace {

// Writes both Account keys and then calls UpdateFile, so every test saves through the same path;
// an exception from UpdateFile reaches the caller, as the failed-write test relies on.
void SaveAccount(const std::filesystem::path& path, const std::string& email, const std::string& password) {
  CIniFile ini(path);
  ini.WriteString("Account", "Email", email);
  ini.WriteString("Account", "Password", password);
  ini.UpdateFile();
}

// Runs `check` in a child process as the unprivileged user 65534 (root
// ignores file permissions); true when the check returned true.
bool RunAsNobody(const std::function<bool()>& check) {
  // The identity change happens only in the forked child, because setuid cannot be undone; the
  // test process keeps root for its own checks afterwards.
  const pid_t child = ::fork();
  if (child == 0) {
    // The group is dropped first, since after setuid to an unprivileged user the process may no
    // longer change its group; if either call fails, the child exits 1 without running the check.
    const bool dropped = ::setgid(65534) == 0 && ::setuid(65534) == 0;
    ::_exit(dropped && check() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that was killed by a signal counts as false, the same as exit status 1.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Each string from the instantiation below serves as the password and is also embedded in the
// email.
class SettingsValue : public ::testing::TestWithParam<std::string> {};

TEST_P(SettingsValue, ReadsBackExactlyAsWritten) {
  TempDir dir;
  const auto path = dir.file("pavoke.ini");
  SaveAccount(path, "user+" + GetParam() + "@example.jp", GetParam());
  const CIniFile ini(path);
  EXPECT_EQ(ini.ReadString("Account", "Password", "<none>"), GetParam());
  EXPECT_EQ(ini.ReadString("Account", "Email", "<none>"), "user+" + GetParam() + "@example.jp");
}

// The values cover the characters an INI reader may treat specially ('=', ';', '#', brackets,
// quotes), leading and trailing whitespace, non-ASCII text and the empty string.
INSTANTIATE_TEST_SUITE_P(Passwords, SettingsValue,
                         ::testing::Values("", "secret", "a=b=c", "semi;colon", ";starts", "#hash", "[Account]",
                                           " leading", "trailing ", "  both  ", "\t tab", "\"quoted\"", "\"",
                                           "\" half", "パスワード 日本語", "=;#[ ] \"mix\" ", "<<<END"));

TEST(SettingsFile, PlainValuesStandAsTypedAndEmptyOnesAfterTheEqualsSign) {
  TempDir dir;
  const auto path = dir.file("pavoke.ini");
  SaveAccount(path, "taro@example.jp", "pa=ss;#[word]");
  // Only the first '=' separates key from value; the rest is stored verbatim, with no quoting or
  // escaping added.
  EXPECT_EQ(ReadFile(path), "[Account]\nEmail=taro@example.jp\nPassword=pa=ss;#[word]\n");
  SaveAccount(path, "", "");
  EXPECT_EQ(ReadFile(path), "[Account]\nEmail=\nPassword=\n");
}

TEST(SettingsFile, MissingFileSectionOrKeyReadsEmptyAndCreatesNothing) {
  TempDir dir;
  const auto path = dir.file("pavoke.ini");
  EXPECT_EQ(CIniFile(path).ReadString("Account", "Email", ""), "");
  // Reading alone must not create the file.
  EXPECT_FALSE(std::filesystem::exists(path));
  // Email exists only under [Other], so a lookup that ignored sections would wrongly return
  // "elsewhere".
  WriteFile(path, "[Other]\nEmail=elsewhere\n[Account]\nPassword=only\n");
  const CIniFile ini(path);
  EXPECT_EQ(ini.ReadString("Account", "Email", ""), "");
  EXPECT_EQ(ini.ReadString("Account", "Password", ""), "only");
}

TEST(SettingsFile, OtherSectionsAndCommentsAreKept) {
  TempDir dir;
  const auto path = dir.file("pavoke.ini");
  WriteFile(path, "; written by hand\n[Window]\nLeft=10\n\n# the account\n[Account]\nEmail=old\n; note\nExtra=1\n");
  SaveAccount(path, "new@example.jp", "p");
  const std::string text = ReadFile(path);
  for (const char* kept : {"; written by hand", "[Window]", "Left=10", "# the account", "; note", "Extra=1",
                           "Email=new@example.jp", "Password=p"})
    EXPECT_NE(text.find(kept), std::string::npos) << kept << " in\n" << text;
  // The old Email line is replaced, not kept beside the new one.
  EXPECT_EQ(text.find("Email=old"), std::string::npos);
}

TEST(SettingsFile, WrittenWithOwnerOnlyModeAndNoTemporaryLeftBehind) {
  TempDir dir;
  const auto path = dir.file("pavoke.ini");
  WriteFile(path, "[Account]\nEmail=a\n");
  ::chmod(path.c_str(), 0644);
  SaveAccount(path, "b", "c");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  int files = 0;
  // Any temporary file left behind would raise this count above one.
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1);
}

TEST(SettingsFile, FailedWriteThrowsAndLeavesTheFileUnchanged) {
  TempDir dir;
  // A folder that cannot exist: its parent is a plain file.
  WriteFile(dir.file("plain"), "x");
  // The parent is a regular file, so the folder cannot be created and the save must throw
  // CIniFileError.
  EXPECT_THROW(SaveAccount(dir.file("plain") / "pavoke.ini", "a", "b"), CIniFileError);

  // A read-only folder, for a user that file permissions bind.
  const auto folder = dir.file("readonly");
  std::filesystem::create_directory(folder);
  // The file is writable (0666) but its folder is 0555, and dir is opened to 0755 so the child can
  // reach it; the save must still fail and leave the content as it was.
  const auto path = folder / "pavoke.ini";
  WriteFile(path, "[Account]\nEmail=before\n");
  ::chmod(path.c_str(), 0666);
  ::chmod(folder.c_str(), 0555);
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_TRUE(RunAsNobody([&] {
    try {
      SaveAccount(path, "after", "secret");
      return false;
    } catch (const CIniFileError& error) {
      // The check passes only when the error text contains the file's full path.
      return std::string(error.what()).find(path.string()) != std::string::npos;
    }
  }));
  EXPECT_EQ(ReadFile(path), "[Account]\nEmail=before\n");
}

TEST(SettingsLocation, BesideTheProgramWithTheExtensionReplaced) {
  // Only the last component's extension is replaced: "Pavoke.exe" becomes "Pavoke.ini", a name
  // without an extension gets ".ini" appended, and the dot in "pa.voke" is left alone.
  EXPECT_EQ(settings::BesideProgram("/opt/pavoke/bin/pavoke"), "/opt/pavoke/bin/pavoke.ini");
  EXPECT_EQ(settings::BesideProgram("/opt/pavoke/Pavoke.exe"), "/opt/pavoke/Pavoke.ini");
  EXPECT_EQ(settings::BesideProgram("/opt/pa.voke/pavoke"), "/opt/pa.voke/pavoke.ini");
}

TEST(SettingsLocation, PerUserFileFollowsXdgConfigHome) {
  EXPECT_EQ(settings::PerUser("/cfg", "/home/u"), "/cfg/pavoke/pavoke.ini");
  EXPECT_EQ(settings::PerUser(nullptr, "/home/u"), "/home/u/.config/pavoke/pavoke.ini");
  // Only an absolute XDG_CONFIG_HOME is used; a null, empty or relative value falls back to the
  // home's .config.
  EXPECT_EQ(settings::PerUser("relative/cfg", "/home/u"), "/home/u/.config/pavoke/pavoke.ini");
  EXPECT_EQ(settings::PerUser("", "/home/u"), "/home/u/.config/pavoke/pavoke.ini");
}

TEST(SettingsLocation, UnwritableProgramFolderUsesThePerUserFileUnlessAUsableFileIsThere) {
  TempDir dir;
  const auto writable = dir.file("writable");
  const auto installed = dir.file("installed");
  const auto kept = dir.file("kept");
  const auto rootsOwn = dir.file("roots-own");
  for (const auto& folder : {writable, installed, kept, rootsOwn}) std::filesystem::create_directory(folder);
  WriteFile(kept / "pavoke.ini", "[Account]\n");
  ::chmod((kept / "pavoke.ini").c_str(), 0666);
  // A root-owned 0600 file beside an installed program: unusable for others.
  WriteFile(rootsOwn / "pavoke.ini", "[Account]\n");
  ::chmod((rootsOwn / "pavoke.ini").c_str(), 0600);
  for (const auto& folder : {installed, kept, rootsOwn}) ::chmod(folder.c_str(), 0555);
  ::chmod(writable.c_str(), 0777);
  ::chmod(dir.path().c_str(), 0755);

  // root may write anywhere, so the choice is made as an ordinary user.
  EXPECT_TRUE(RunAsNobody([&] {
    // The expected choices are: a writable folder keeps the file beside the program; a read-only
    // folder with no file uses the per-user file; a read-only folder holding a 0666 file keeps
    // that file; a root-owned 0600 file that nobody can use falls back to the per-user file.
    return settings::ChooseSettingsPath(writable / "pavoke", "/cfg", "/home/u") == writable / "pavoke.ini" &&
           settings::ChooseSettingsPath(installed / "pavoke", "/cfg", "/home/u") == "/cfg/pavoke/pavoke.ini" &&
           settings::ChooseSettingsPath(kept / "pavoke", "/cfg", "/home/u") == kept / "pavoke.ini" &&
           settings::ChooseSettingsPath(rootsOwn / "pavoke", "/cfg", "/home/u") == "/cfg/pavoke/pavoke.ini";
  }));
}

TEST(SettingsLocation, ThePerUserFolderIsCreatedOnTheFirstSave) {
  TempDir dir;
  // The config folder is absolute, so the nonexistent home is never used; the pavoke folder
  // beneath it does not exist yet.
  const auto path = settings::PerUser(dir.file("config").c_str(), "/nonexistent");
  SaveAccount(path, "a", "b");
  EXPECT_EQ(CIniFile(path).ReadString("Account", "Password", ""), "b");
}

}  // namespace
