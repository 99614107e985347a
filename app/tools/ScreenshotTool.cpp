// pavoke-screenshot OUTPUT.png: draws the main window, listing a few sample
// messages of a scratch archive, into a PNG file. Run it on Qt's offscreen
// platform: QT_QPA_PLATFORM=offscreen pavoke-screenshot docs/screenshot-main-window.png
#include <QPixmap>
#include <QPlainTextEdit>
#include <QTreeView>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/CApplicationForms.h"
#include "app/TMessageDiary_Form.h"
#include "app/TPavokeApplication.h"
#include "store/CMixiArchive.h"

namespace {

// One sample row; its wide texts are passed straight to the archive's inserts.
struct SampleMessage {
  const char* id;
  int userId;
  const wchar_t* nickname;
  const wchar_t* title;
  const wchar_t* dateTime;
  const wchar_t* body;
};

// User 1001 appears twice, so its nickname must be inserted only once.
const SampleMessage SAMPLES[] = {
    {"6f1c2a8e4b7d4e0f9a3b5c7d9e1f2a3b", 1001, L"さくら", L"週末の写真を送ります", L"2009/06/14 21:05",
     L"こんばんは。\n先週のお花見の写真をまとめました。\nアルバムに載せたので見てくださいね。\n\nさくら"},
    {"0a1b2c3d4e5f60718293a4b5c6d7e8f9", 1002, L"たけし", L"Re: 来月の同窓会", L"2009/06/12 08:40",
     L"幹事おつかれさま。\n出席で登録しておいてください。"},
    {"1234abcd5678ef901234abcd5678ef90", 1003, L"Yuki", L"お店の地図です", L"2009/06/10 19:22",
     L"駅の東口を出てまっすぐ三分です。"},
    {"fedcba9876543210fedcba9876543210", 1001, L"さくら", L"ありがとう！", L"2009/06/03 12:15",
     L"お誕生日のメッセージ、ありがとう。"},
    {"00112233445566778899aabbccddeeff", 1004, L"まこと", L"本の貸し借りについて", L"2009/05/28 23:47",
     L"この前の本、来週返します。"},
};

// Runs after main has moved into the scratch folder, so the archive it writes is the one the
// window opens there.
void FillArchive() {
  CMixiArchive archive;
  archive.open();
  for (const SampleMessage& sample : SAMPLES) {
    MessageId id;
    MessageIdFromString(sample.id, id);
    // The check prevents a second insert of the same user for a repeated userId such as 1001.
    if (!archive.userExists(sample.userId)) archive.insertUser(sample.userId, sample.nickname);
    archive.insertInboxMessage(id, sample.userId, sample.title, sample.dateTime, sample.body);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pavoke-screenshot OUTPUT.png\n");
    // Exit code 2 marks wrong usage, 1 any failure to make or write the picture.
    return 2;
  }
  // Made absolute before the current directory changes, else a relative OUTPUT would point into
  // the scratch folder that is deleted at the end.
  const std::filesystem::path output = std::filesystem::absolute(argv[1]);
  // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array and afterwards
  // holds the created folder's name.
  char pattern[] = "/tmp/pavoke-screenshot-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const std::filesystem::path scratch = pattern;
  std::filesystem::current_path(scratch);

  int status = 1;
  {
    TPavokeApplication application(argc, argv);
    FillArchive();
    // The settings file lies in the scratch folder, so it is deleted with the folder at the end.
    CApplicationForms forms(scratch / "pavoke.ini");
    MessageDiary_Form->show();
    // Triggering the action runs the inbox handler just as the menu would, filling the list.
    MessageDiary_Form->MessageOpenInbox->trigger();
    // Selecting the first row makes the window show that message's body in the picture.
    MessageDiary_Form->MessageDiray_ListView->setCurrentIndex(
        MessageDiary_Form->MessageDiray_ListView->model()->index(0, 0));
    // Lets pending layout and paint events run, so grab() draws the filled and selected state.
    QApplication::processEvents();
    // A failed save yields status 1, which is reported after cleanup.
    status = MessageDiary_Form->grab().save(QString::fromStdString(output.string())) ? 0 : 1;
  }
  std::filesystem::remove_all(scratch);
  if (status != 0) std::fprintf(stderr, "pavoke-screenshot: cannot write %s\n", output.c_str());
  return status;
}
