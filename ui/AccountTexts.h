#pragma once
// Texts about the account that more than one window shows.
#include <QString>

// The refusal shown when the e-mail address or the password is not set.
inline QString MissingAccountText() {
  return QStringLiteral("ログインIDとパスワードが設定されていません。\r\nIDとパスワードを設定してください。");
}
