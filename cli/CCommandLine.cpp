#include "cli/CCommandLine.h"

#include <charconv>
#include <map>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "cli/CCliError.h"
#include "cli/CCredentialSource.h"
#include "cli/CExportCommand.h"
#include "cli/CListCommand.h"
#include "cli/CReparseCommand.h"
#include "cli/CRetrieveCommand.h"
#include "cli/CShowCommand.h"
#include "cli/CStatusCommand.h"
#include "cli/ExitStatus.h"
#include "platform/TextConvert.h"
#include "store/CMixiArchive.h"

namespace {

using Box = CArchiveReader::Box;

const std::map<std::string, ExportFormat> kFormats = {
    {"mbox", ExportFormat::Mbox}, {"maildir", ExportFormat::Maildir},
    {"jsonl", ExportFormat::JsonLines}, {"html", ExportFormat::Html}};

// Every command takes --archive.
void AddArchiveOption(CLI::App& command, std::string& archive) {
  command.add_option("--archive", archive, "The archive file (default: mixi_001.db in the current folder)")
      ->type_name("FILE");
}

#ifdef PAVOKE_TEST_HOOKS
// "127.0.0.1:8080" for --test-server.
void ParseServer(const std::string& text, CRetrieveCommand::Options& options) {
  const auto colon = text.rfind(':');
  int port = 0;
  if (colon == std::string::npos || colon == 0 ||
      std::from_chars(text.data() + colon + 1, text.data() + text.size(), port).ec != std::errc() || port <= 0 ||
      port > 65535) {
    throw CCliError(ExitUsage, "--test-server wants HOST:PORT, not \"" + text + "\"");
  }
  options.host = platform::NarrowToWide(text.substr(0, colon));
  options.port = static_cast<std::uint16_t>(port);
}
#endif

std::vector<Box> Boxes(const std::string& name) {
  if (name == "inbox") return {Box::Inbox};
  if (name == "outbox") return {Box::Outbox};
  return {Box::Inbox, Box::Outbox};
}

}  // namespace

int CCommandLine::Run(int argc, char** argv) {
  CLI::App app{"pavoke-cli: retrieve, list, show and export the messages of a Pavoke archive.", "pavoke-cli"};
  app.require_subcommand(1);
  app.set_help_all_flag("--help-all", "Help for every command");

  std::string archive = platform::WideToNarrow(ARCHIVE_FILE_NAME);

  // retrieve
  CRetrieveCommand::Options retrieve;
  std::string settingsFile;
  CLI::App* retrieveCommand =
      app.add_subcommand("retrieve", "Retrieve new messages into the archive (the window's 受信)");
  AddArchiveOption(*retrieveCommand, archive);
  retrieveCommand->add_flag("--quick", retrieve.quick,
                            "Only the messages newer than the newest archived one (クイック受信)");
  retrieveCommand->add_flag("--no-keep-pages", retrieve.noKeepPages,
                            "Do not keep the pages received in the page file beside the archive");
  retrieveCommand
      ->add_option("--settings", settingsFile,
                   "Settings file with the account (default: the window's; else PAVOKE_EMAIL and "
                   "PAVOKE_PASSWORD, else a prompt)")
      ->type_name("FILE")
      ->check(CLI::ExistingFile);
#ifdef PAVOKE_TEST_HOOKS
  // Only in the test build (pavoke-cli-test), which is never installed.
  std::string testServer;
  int testPauseMs = -1;
  retrieveCommand->add_option("--test-server", testServer, "")->group("");
  retrieveCommand->add_option("--test-pause-ms", testPauseMs, "")->group("")->check(CLI::Range(0, 60000));
#endif

  // list
  CListCommand::Options list;
  std::string listBox;
  std::string filter;
  CLI::App* listCommand = app.add_subcommand("list", "List a box newest first, or the messages containing a text");
  AddArchiveOption(*listCommand, archive);
  listCommand->add_option("box", listBox, "inbox or outbox")->required()->check(CLI::IsMember({"inbox", "outbox"}));
  CLI::Option* filterOption =
      listCommand->add_option("--filter", filter, "Only messages whose title or body contains TEXT")->type_name("TEXT");
  listCommand->add_flag("--json", list.json, "Print JSON instead of aligned text");

  // show
  CShowCommand::Options show;
  CLI::App* showCommand = app.add_subcommand("show", "Print the body of one message");
  AddArchiveOption(*showCommand, archive);
  showCommand->add_option("id", show.id, "The message id: 32 hex digits")->required();
  showCommand->add_flag("--json", show.json, "Print JSON instead of the plain body");

  // export
  CExportOptions exportOptions;
  std::string format;
  std::string output;
  std::string exportBox = "both";
  CLI::App* exportCommand = app.add_subcommand("export", "Write the archive in an open format");
  AddArchiveOption(*exportCommand, archive);
  exportCommand->add_option("--format", format, "mbox, maildir, jsonl or html")
      ->required()
      ->check(CLI::IsMember({"mbox", "maildir", "jsonl", "html"}));
  exportCommand->add_option("--output", output, "The file (a folder for maildir) to write")
      ->type_name("PATH")
      ->required();
  exportCommand->add_option("--box", exportBox, "inbox, outbox or both (default: both)")
      ->check(CLI::IsMember({"inbox", "outbox", "both"}));

  // reparse
  CReparseCommand::Options reparse;
  CLI::App* reparseCommand = app.add_subcommand(
      "reparse", "Parse the kept message pages again and show which archived messages differ");
  AddArchiveOption(*reparseCommand, archive);
  reparseCommand->add_flag("--apply", reparse.apply, "Replace the messages that differ with what the pages give");

  // status
  CStatusCommand::Options status;
  CLI::App* statusCommand =
      app.add_subcommand("status", "What the last retrievals did and which messages are still missing");
  AddArchiveOption(*statusCommand, archive);
  statusCommand->add_flag("--json", status.json, "Print one JSON object instead of text");

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    std::fputs(app.help().c_str(), m_out);
    return ExitDone;
  } catch (const CLI::CallForAllHelp& e) {
    std::fputs(app.help("", CLI::AppFormatMode::All).c_str(), m_out);
    return ExitDone;
  } catch (const CLI::ParseError& e) {
    std::fprintf(m_err, "pavoke-cli: %s (see pavoke-cli --help)\n", e.what());
    return ExitUsage;
  }

  try {
    const std::wstring archiveFile = platform::NarrowToWide(archive);
    if (retrieveCommand->parsed()) {
      retrieve.archive = archiveFile;
      retrieve.settings =
          settingsFile.empty() ? CCredentialSource::WindowSettingsPath() : std::filesystem::path(settingsFile);
#ifdef PAVOKE_TEST_HOOKS
      if (!testServer.empty()) ParseServer(testServer, retrieve);
      if (testPauseMs >= 0) retrieve.pause = std::chrono::milliseconds(testPauseMs);
#endif
      return CRetrieveCommand::Run(retrieve, m_out, m_err);
    }
    if (listCommand->parsed()) {
      list.archive = archiveFile;
      list.box = listBox == "inbox" ? Box::Inbox : Box::Outbox;
      if (filterOption->count() > 0) list.filter = filter;
      return CListCommand::Run(list, m_out);
    }
    if (statusCommand->parsed()) {
      status.archive = archiveFile;
      return CStatusCommand::Run(status, m_out);
    }
    if (reparseCommand->parsed()) {
      reparse.archive = archiveFile;
      return CReparseCommand::Run(reparse, m_out);
    }
    if (showCommand->parsed()) {
      show.archive = archiveFile;
      return CShowCommand::Run(show, m_out);
    }
    exportOptions.archive = archiveFile;
    exportOptions.format = kFormats.at(format);
    exportOptions.output = output;
    exportOptions.boxes = Boxes(exportBox);
    return CExportCommand::Run(exportOptions, m_err);
  } catch (const CCliError& e) {
    std::fprintf(m_err, "pavoke-cli: %s\n", e.what());
    return e.status();
  } catch (const std::exception& e) {
    std::fprintf(m_err, "pavoke-cli: %s\n", e.what());
    return ExitFailed;
  }
}
