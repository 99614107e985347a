/*
 * Prints one archived message, found by its id, either as a mail-style text block or as one JSON
 * Lines record. Run checks the id text and requires the archive to exist. Inside WithArchive it
 * calls FindMessage, which runs one LoadMessage query against the inbox table and then one against
 * the outbox table. The box the row came from travels with it in FoundMessage, so PrintText can
 * choose "From:" or "To:" and the JSON writer can tag the line. A malformed id and an id found in
 * neither box each end in a CCliError with its own exit code.
 */
#include "cli/CShowCommand.h"

#include <algorithm>
#include <cctype>
#include <optional>

#include "cli/ArchiveAccess.h"
#include "cli/CCliError.h"
#include "cli/CJsonLinesExport.h"
#include "cli/CTerminalText.h"
#include "ids/MessageId.h"
#include "platform/TextConvert.h"
#include "store/DisplayText.h"
#include "store/SqliteConnection.h"
#include "store/StoredMessageId.h"

namespace {

using Box = CArchiveReader::Box;

struct FoundMessage {
  Box box;
  CArchiveReader::Row row;
};

// Every Box value other than Inbox maps to the outbox table.
std::wstring TableName(Box box) { return box == Box::Inbox ? L"mixi_inbox" : L"mixi_outbox"; }

// The message with its user's nickname; the left join keeps a message whose
// user has no row, as the window shows its body too.
std::optional<CArchiveReader::Row> LoadMessage(const std::wstring& archive, Box box, const MessageId& id) {
  // The table name is spliced into the SQL text because SQLite cannot bind table names; only the
  // message id is a bound parameter.
  const std::wstring table = TableName(box);
  sqlite3plus::SqliteConnection connection(archive);
  auto statement = connection.prepare(L"SELECT " + table + L".user_id, nickname, title, date_time, body FROM " +
                                      table + L" LEFT JOIN mixi_users ON " + table +
                                      L".user_id = mixi_users.user_id WHERE message_id = ?;");
  BindStoredId(*statement, 1, id);
  auto cursor = statement->query();
  // No row means the id is not in this box, and FindMessage goes on to the next box.
  if (!cursor->next()) return std::nullopt;
  CArchiveReader::Row row;
  // The id is taken from the argument; the query does not select it.
  row.id = id;
  row.userId = cursor->valueAsInt(0);
  // Each text column arrives as UTF-16 and is converted with platform::AppendUtf16AsNarrow into a
  // field of the freshly built row.
  const auto text = [&](int column, std::string& out) {
    platform::AppendUtf16AsNarrow(out, cursor->valueAsStrView(column));
  };
  text(1, row.nickname);
  text(2, row.title);
  text(3, row.dateTime);
  text(4, row.body);
  return row;
}

// Looked up as the window does: the inbox first, then the outbox.
std::optional<FoundMessage> FindMessage(const std::wstring& archive, const MessageId& id) {
  // The order decides which box wins: an id present in both tables is shown from the inbox.
  for (const Box box : {Box::Inbox, Box::Outbox}) {
    if (auto row = LoadMessage(archive, box, id)) return FoundMessage{box, std::move(*row)};
  }
  return std::nullopt;
}

// A mail reader's header block, then the body. The user of an outbox
// message is the one it was sent to.
void PrintText(const FoundMessage& message, std::FILE* out) {
  const CArchiveReader::Row& row = message.row;
  const std::string nickname = CTerminalText::OneLine(DisplayLabel(row.nickname));
  const std::string user = "user " + std::to_string(row.userId);
  // With nickname N and user 13579 the first line is "To: N (user 13579)"; an empty nickname
  // leaves just "To: user 13579".
  std::fprintf(out, "%s %s\nDate: %s\nSubject: %s\n\n", message.box == Box::Inbox ? "From:" : "To:",
               (nickname.empty() ? user : nickname + " (" + user + ")").c_str(),
               CTerminalText::OneLine(row.dateTime).c_str(), CTerminalText::OneLine(DisplayLabel(row.title)).c_str());
  std::string body = CTerminalText::Body(DisplayBody(row.body));
  // A trailing line break is added so that the output ends a line. An empty body prints nothing
  // after the blank separator line.
  if (!body.empty() && body.back() != '\n') body += '\n';
  std::fputs(body.c_str(), out);
}

}  // namespace

bool CShowCommand::IsMessageIdText(const std::string& text) {
  if (text.size() != 32) return false;
  // The cheap character check runs first; the parse must then also succeed.
  if (!std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; })) return false;
  MessageId id;
  return MessageIdFromString(text, id) == RPC_S_OK;
}

int CShowCommand::Run(const Options& options, std::FILE* out) {
  if (!IsMessageIdText(options.id)) {
    throw CCliError(ExitUsage, "not a message id: \"" + CTerminalText::OneLine(options.id) +
                                   "\" (expected the 32 hex digits of the web site's link)");
  }
  MessageId id;
  // The parse result is ignored here because IsMessageIdText has already parsed the same text
  // successfully.
  MessageIdFromString(options.id, id);

  RequireExistingArchive(options.archive);
  std::optional<FoundMessage> message;
  WithArchive(options.archive, [&] { message = FindMessage(options.archive, id); });
  if (!message) {
    std::string canonical;
    // The error names the id in the archive's canonical form, so upper-case input is reported in
    // lower case.
    MessageIdToString(id, canonical);
    throw CCliError(ExitFailed, "no message " + canonical + " in the archive");
  }

  if (options.json) {
    CJsonLinesExport::LineWriter line;
    // The returned text is a view, so it is written out in the same scope as the writer that
    // produced it.
    const std::string_view text = line.Format(message->row, message->box);
    std::fwrite(text.data(), 1, text.size(), out);
  } else {
    PrintText(*message, out);
  }
  return ExitDone;
}
