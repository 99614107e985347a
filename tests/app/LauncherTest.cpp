// The desktop menu's launcher: it starts the program in the archive folder,
// which it creates private (owner only) when missing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/TempDir.h"

namespace {

// The installed launcher with the program replaced by `program`.
std::filesystem::path LauncherStarting(const TempDir& dir, const std::string& program) {
  std::ifstream in(PAVOKE_LAUNCHER_FILE);
  std::stringstream text;
  text << in.rdbuf();
  std::string script = text.str();
  const std::string exec = "exec \"";
  const auto at = script.find(exec);
  EXPECT_NE(at, std::string::npos) << script;
  const auto end = script.find('"', at + exec.size());
  script.replace(at + exec.size(), end - at - exec.size(), program);
  const auto path = dir.file("pavoke-launch");
  std::ofstream(path) << script;
  return path;
}

TEST(Launcher, CreatesTheArchiveFolderOwnerOnlyAndStartsThere) {
  TempDir dir;
  const auto launcher = LauncherStarting(dir, "/bin/pwd");
  const auto data = dir.file("data");
  const std::string command = "umask 022; XDG_DATA_HOME='" + data.string() + "' sh '" + launcher.string() +
                              "' > '" + dir.file("out").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const auto folder = data / "pavoke";
  EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms(0700));
  std::ifstream out(dir.file("out"));
  std::string started;
  std::getline(out, started);
  EXPECT_EQ(started, folder.string());

  // An existing folder keeps the mode its owner gave it.
  std::filesystem::permissions(folder, std::filesystem::perms(0750));
  ASSERT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms(0750));
}

}  // namespace
