#include "cli/CShowCommand.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

#include "cli/ArchiveAccess.h"
#include "cli/CCliError.h"
#include "cli/CTerminalText.h"
#include "ids/MessageId.h"
#include "store/CMixiArchive.h"
#include "store/DisplayText.h"
#include "store/VectorStrings.h"

bool CShowCommand::IsMessageIdText(const std::string& text) {
  if (text.size() != 32) return false;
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
  MessageIdFromString(options.id, id);
  std::string canonical;
  MessageIdToString(id, canonical);

  RequireExistingArchive(options.archive);
  VectorStrings body;
  const char* box = nullptr;
  WithArchive(options.archive, [&] {
    CMixiArchive archive(options.archive);
    archive.loadInboxBody(id, &body);
    if (body.wasSet()) {
      box = "inbox";
      return;
    }
    archive.loadOutboxBody(id, &body);
    if (body.wasSet()) box = "outbox";
  });
  if (box == nullptr) throw CCliError(ExitFailed, "no message " + canonical + " in the archive");

  const std::string shown = DisplayBody(body.text());
  if (options.json) {
    nlohmann::ordered_json object;
    object["box"] = box;
    object["id"] = canonical;
    object["body"] = shown;
    const std::string text = object.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    std::fprintf(out, "%s\n", text.c_str());
  } else {
    std::string text = CTerminalText::Body(shown);
    if (!text.empty() && text.back() != '\n') text += '\n';
    std::fputs(text.c_str(), out);
  }
  return ExitDone;
}
