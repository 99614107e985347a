/*
 * Defines pavoke-cli's command-line grammar with CLI11 and turns one parse into one command run.
 * RunCommand registers --archive on the top-level app and on every subcommand, binds all options
 * into one Arguments record, parses, and answers help, version and parse errors itself. Dispatch
 * then picks the parsed subcommand, copies the archive path and the option values into that
 * command's Options, and calls its Run. Exceptions from a command become one line on m_err and an
 * exit status. Run passes every status through FinishOutput, so a lost standard output still fails
 * an otherwise successful run.
 */
#include "cli/CCommandLine.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <CLI/CLI.hpp>

#include "cli/CCliError.h"
#include "cli/CCredentialSource.h"
#include "cli/CExportCommand.h"
#include "cli/CListCommand.h"
#include "cli/CReparseCommand.h"
#include "cli/CRetrieveCommand.h"
#include "cli/CShowCommand.h"
#include "cli/CStatusCommand.h"
#include "cli/CTerminalText.h"
#include "cli/ExitStatus.h"
#include "platform/TextConvert.h"
#include "store/CMixiArchive.h"

namespace {

using Box = CArchiveReader::Box;

// The version the About box shows: both come from the project's version.
constexpr const char* kVersionText = "pavoke-cli (Pavoke) Ver. " PAVOKE_FILE_VERSION;

// The keys match the --format choices that AddExport allows, so kFormats.at in RunExport cannot
// miss after a successful parse.
const std::map<std::string, ExportFormat> kFormats = {
    {"mbox", ExportFormat::Mbox}, {"maildir", ExportFormat::Maildir},
    {"jsonl", ExportFormat::JsonLines}, {"html", ExportFormat::Html}};

// What the arguments fill in, command by command.
struct Arguments {
  std::string archiveBefore;  // --archive before the command
  std::string archiveAfter;   // --archive after it; wins when both are given
  CRetrieveCommand::Options retrieve;
  std::string settingsFile;
#ifdef PAVOKE_TEST_HOOKS
  std::string testServer;
  int testPauseMs = -1;
#endif
  CListCommand::Options list;
  std::string listBox;
  std::string filter;
  // Kept so that Dispatch can tell an omitted --filter from --filter with empty text: list.filter
  // is set only when the option was given.
  CLI::Option* filterOption = nullptr;
  CShowCommand::Options show;
  CExportOptions exportOptions;
  std::string format;
  std::string output;
  // The default when --box is absent; Boxes turns it into both boxes, inbox first.
  std::string exportBox = "both";
  CReparseCommand::Options reparse;
  CStatusCommand::Options status;

  // Example: `pavoke-cli --archive a.db list --archive b.db inbox` reads b.db; with neither option
  // given, ARCHIVE_FILE_NAME is used.
  std::wstring Archive() const {
    if (!archiveAfter.empty()) return platform::NarrowToWide(archiveAfter);
    if (!archiveBefore.empty()) return platform::NarrowToWide(archiveBefore);
    return ARCHIVE_FILE_NAME;
  }
};

// Handles to the registered subcommands; Dispatch asks each one whether it was parsed.
// exportCommand is never asked, because export is the case left over.
struct Commands {
  CLI::App* retrieve = nullptr;
  CLI::App* list = nullptr;
  CLI::App* show = nullptr;
  CLI::App* exportCommand = nullptr;
  CLI::App* reparse = nullptr;
  CLI::App* status = nullptr;
};

// CLI11 adds a check's description to the placeholder ("FILE:FILE",
// "TEXT:{inbox,outbox}"); the option's help names the choices instead.
CLI::Validator Quiet(const CLI::Validator& check) { return check.description(""); }

// --archive, accepted before the command and after it.
void AddArchiveOption(CLI::App& app, std::string& archive) {
  app.add_option("--archive", archive, "The archive file (default: mixi_001.db in the current folder)")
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

CLI::App* AddRetrieve(CLI::App& app, Arguments& a) {
  CLI::App* command = app.add_subcommand("retrieve", "Retrieve new messages into the archive (the window's 受信)");
  AddArchiveOption(*command, a.archiveAfter);
  command->add_flag("--quick", a.retrieve.quick,
                    "Only the messages newer than the newest archived one (クイック受信)");
  command->add_flag("--no-keep-pages", a.retrieve.noKeepPages,
                    "Do not keep the pages received in the page file beside the archive");
  command
      ->add_option("--settings", a.settingsFile,
                   "Settings file with the account (default: the window's; else PAVOKE_EMAIL and "
                   "PAVOKE_PASSWORD, else a prompt)")
      ->type_name("FILE")
      ->check(Quiet(CLI::ExistingFile));
#ifdef PAVOKE_TEST_HOOKS
  // Only in the test build (pavoke-cli-test), which is never installed.
  command->add_option("--test-server", a.testServer, "")->group("");
  // An empty group keeps these options out of the help text.
  command->add_option("--test-pause-ms", a.testPauseMs, "")->group("")->check(CLI::Range(0, 60000));
#endif
  return command;
}

CLI::App* AddList(CLI::App& app, Arguments& a) {
  CLI::App* command = app.add_subcommand("list", "List a box newest first, or the messages containing a text");
  AddArchiveOption(*command, a.archiveAfter);
  command->add_option("box", a.listBox, "inbox or outbox")
      ->type_name("BOX")
      ->required()
      ->check(Quiet(CLI::IsMember({"inbox", "outbox"})));
  a.filterOption = command
                       ->add_option("--filter", a.filter,
                                    "Only messages whose title or body contains TEXT, as typed (%, _ and \\ "
                                    "are ordinary characters; other-case ASCII letters match)")
                       ->type_name("TEXT");
  command->add_flag("--json", a.list.json, "Print a JSON array instead of aligned text");
  return command;
}

CLI::App* AddShow(CLI::App& app, Arguments& a) {
  CLI::App* command = app.add_subcommand("show", "Print one message: sender, date, title, then the body");
  AddArchiveOption(*command, a.archiveAfter);
  command->add_option("id", a.show.id, "The message id: 32 hex digits")->type_name("ID")->required();
  command->add_flag("--json", a.show.json, "Print the message as a line of the JSON Lines export");
  return command;
}

CLI::App* AddExport(CLI::App& app, Arguments& a) {
  CLI::App* command = app.add_subcommand("export", "Write the archive in an open format");
  AddArchiveOption(*command, a.archiveAfter);
  command->add_option("--format", a.format, "mbox, maildir, jsonl or html")
      ->type_name("FORMAT")
      ->required()
      ->check(Quiet(CLI::IsMember({"mbox", "maildir", "jsonl", "html"})));
  command->add_option("--output", a.output, "The file (a folder for maildir) to write; - for standard output (not maildir)")
      ->type_name("PATH")
      ->required();
  command->add_option("--box", a.exportBox, "inbox, outbox or both (default: both)")
      ->type_name("BOX")
      ->check(Quiet(CLI::IsMember({"inbox", "outbox", "both"})));
  return command;
}

CLI::App* AddReparse(CLI::App& app, Arguments& a) {
  CLI::App* command = app.add_subcommand(
      "reparse", "Parse the kept message pages again and show which archived messages differ");
  AddArchiveOption(*command, a.archiveAfter);
  command->add_flag("--apply", a.reparse.apply, "Replace the messages that differ with what the pages give");
  return command;
}

CLI::App* AddStatus(CLI::App& app, Arguments& a) {
  CLI::App* command =
      app.add_subcommand("status", "What the last retrievals did and which messages are still missing");
  AddArchiveOption(*command, a.archiveAfter);
  command->add_flag("--json", a.status.json, "Print one JSON object instead of text");
  return command;
}

// The first argument that is neither an option nor --archive's value names
// the command. CLI11 would call an unknown one "not expected".
std::optional<std::string> UnknownCommand(CLI::App& app, int argc, char** argv) {
  // Walks argv the way the grammar does: --archive skips its value, other dash arguments are
  // passed over, and the first bare word decides the case. If that word is a known command, the
  // parse error lies elsewhere and nothing is returned.
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--archive") {
      ++i;
      continue;
    }
    if (argument.starts_with("-")) continue;
    const auto named = app.get_subcommands([&](CLI::App* command) { return command->get_name() == argument; });
    if (named.empty()) return CTerminalText::OneLine(argument);
    return std::nullopt;
  }
  return std::nullopt;
}

// Any other name, which after validation can only be "both", yields inbox then outbox, the order
// in which the export walks the boxes.
std::vector<Box> Boxes(const std::string& name) {
  if (name == "inbox") return {Box::Inbox};
  if (name == "outbox") return {Box::Outbox};
  return {Box::Inbox, Box::Outbox};
}

int RunRetrieve(Arguments& a, std::FILE* out, std::FILE* err) {
  a.retrieve.archive = a.Archive();
  // Without --settings the window's own settings file is used.
  a.retrieve.settings =
      a.settingsFile.empty() ? CCredentialSource::WindowSettingsPath() : std::filesystem::path(a.settingsFile);
#ifdef PAVOKE_TEST_HOOKS
  if (!a.testServer.empty()) ParseServer(a.testServer, a.retrieve);
  // testPauseMs stays -1 unless it is given, and the Range check keeps a given value within
  // 0..60000 ms.
  if (a.testPauseMs >= 0) a.retrieve.pause = std::chrono::milliseconds(a.testPauseMs);
#endif
  return CRetrieveCommand::Run(a.retrieve, out, err);
}

int RunExport(Arguments& a, std::FILE* err) {
  a.exportOptions.archive = a.Archive();
  a.exportOptions.format = kFormats.at(a.format);
  a.exportOptions.output = a.output;
  a.exportOptions.boxes = Boxes(a.exportBox);
  return CExportCommand::Run(a.exportOptions, err);
}

// Runs the command that was parsed. Throws CCliError.
int Dispatch(const Commands& commands, Arguments& a, std::FILE* out, std::FILE* err) {
  // require_subcommand(1) lets exactly one command be parsed, so the first match wins and export,
  // the only one left, needs no check.
  if (commands.retrieve->parsed()) return RunRetrieve(a, out, err);
  if (commands.list->parsed()) {
    a.list.archive = a.Archive();
    // listBox was validated as inbox or outbox, so anything but inbox here is outbox.
    a.list.box = a.listBox == "inbox" ? Box::Inbox : Box::Outbox;
    if (a.filterOption->count() > 0) a.list.filter = a.filter;
    return CListCommand::Run(a.list, out, err);
  }
  if (commands.status->parsed()) {
    a.status.archive = a.Archive();
    return CStatusCommand::Run(a.status, out);
  }
  if (commands.reparse->parsed()) {
    a.reparse.archive = a.Archive();
    return CReparseCommand::Run(a.reparse, out);
  }
  if (commands.show->parsed()) {
    a.show.archive = a.Archive();
    return CShowCommand::Run(a.show, out);
  }
  return RunExport(a, err);
}

}  // namespace

// FinishOutput runs after every outcome of RunCommand, help and usage errors included.
int CCommandLine::Run(int argc, char** argv) { return FinishOutput(RunCommand(argc, argv)); }

int CCommandLine::RunCommand(int argc, char** argv) {
  CLI::App app{"pavoke-cli: retrieve, list, show and export the messages of a Pavoke archive.", "pavoke-cli"};
  // With no command at all, parse throws a ParseError, which is reported below as a usage error.
  app.require_subcommand(1);
  app.set_help_all_flag("--help-all", "Help for every command");
  app.set_version_flag("--version", kVersionText, "Print the version and exit");
  app.footer(kExitStatusHelp);  // before the commands, which take it over

  Arguments arguments;
  // Bound to archiveBefore, while each subcommand binds archiveAfter, so that Archive() can prefer
  // the later one.
  AddArchiveOption(app, arguments.archiveBefore);
  Commands commands;
  commands.retrieve = AddRetrieve(app, arguments);
  commands.list = AddList(app, arguments);
  commands.show = AddShow(app, arguments);
  commands.exportCommand = AddExport(app, arguments);
  commands.reparse = AddReparse(app, arguments);
  commands.status = AddStatus(app, arguments);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), m_out);
    return ExitDone;
  } catch (const CLI::CallForAllHelp&) {
    std::fputs(app.help("", CLI::AppFormatMode::All).c_str(), m_out);
    return ExitDone;
  } catch (const CLI::CallForVersion& e) {
    std::fprintf(m_out, "%s\n", e.what());
    return ExitDone;
  } catch (const CLI::ParseError& e) {
    // A parse error whose first bare word is not a command gets a clearer message; every parse
    // error exits with ExitUsage.
    if (const std::optional<std::string> unknown = UnknownCommand(app, argc, argv)) {
      std::fprintf(m_err, "pavoke-cli: unknown command '%s' (see pavoke-cli --help)\n", unknown->c_str());
    } else {
      std::fprintf(m_err, "pavoke-cli: %s (see pavoke-cli --help)\n", e.what());
    }
    return ExitUsage;
  }

  try {
    return Dispatch(commands, arguments, m_out, m_err);
  } catch (const CCliError& e) {
    std::fprintf(m_err, "pavoke-cli: %s\n", e.what());
    return e.status();
  } catch (const std::exception& e) {
    std::fprintf(m_err, "pavoke-cli: %s\n", e.what());
    return ExitFailed;
  }
}

// Standard output is buffered: a full disk or a closed pipe shows only when
// the buffer is written out, so it is flushed and checked here, once for
// every command, before the status is final. A command that did its work
// (0, or 4 with its report of what is missing) has failed when its output
// is lost; a command that failed already has said why in its own line.
int CCommandLine::FinishOutput(int status) {
  // errno is cleared first, so a nonzero value afterwards comes from this flush; ferror also
  // catches a write error from an earlier flush that the buffer triggered by itself.
  errno = 0;
  const bool flushed = std::fflush(m_out) == 0;
  const int error = errno;
  if (flushed && std::ferror(m_out) == 0) return status;
  // A failure status such as ExitUsage is kept as it was, and no second line is printed; ExitDone
  // with a full disk becomes ExitFailed.
  if (status != ExitDone && status != ExitMissing) return status;
  std::fprintf(m_err, "pavoke-cli: cannot write to standard output: %s\n",
               error != 0 ? std::strerror(error) : "write error");
  return ExitFailed;
}
