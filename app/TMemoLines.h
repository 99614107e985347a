#pragma once
// Lets the archive write a message body into the main window's memo, as
// plain text: bodies come from web pages and are never read as markup. The
// body is shown as the site showed it (DisplayBody).
#include <QPlainTextEdit>

#include "store/TStrings.h"

class TMemoLines : public TStrings {
 public:
  explicit TMemoLines(QPlainTextEdit& memo) : m_memo(memo) {}
  void SetText(const std::string& text) override;

 private:
  QPlainTextEdit& m_memo;
};
