/*
 * Passes the archive's text through DisplayBody and sets it as the memo's plain text.
 */
#include "app/TMemoLines.h"

#include "store/DisplayText.h"

void TMemoLines::SetText(const std::string& text) {
  m_memo.setPlainText(QString::fromStdString(DisplayBody(text)));
}
