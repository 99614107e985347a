// pavoke-bench gui: the main window with an inbox of 100,000 archived
// messages, on Qt's offscreen platform unless QT_QPA_PLATFORM says otherwise.
//   open box 100000: the inbox command until the filled list is painted,
//                    beside the store's listing into an in-memory list;
//   memory added:    resident memory that the first opening added;
//   startup:         from creating the application object to the shown
//                    main window over that archive.
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QTreeView>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <list>

#include "app/CApplicationForms.h"
#include "app/TMessageDiary_Form.h"
#include "store/CSearchIndex.h"
#include "app/TPavokeApplication.h"
#include "bench/ArchiveGenerator.h"
#include "bench/BenchGroup.h"
#include "store/CMixiArchive.h"
#include "store/OwnedMessageIds.h"
#include "store/VectorListItems.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kMessages = 100000;

double ResidentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void WaitUntilExposed(QWidget& window) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) &&
         std::chrono::steady_clock::now() < deadline)
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  QApplication::processEvents();
}

int RunGuiBench(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  TempDir folder;
  ArchiveGeneratorOptions options;
  options.inboxMessages = kMessages;
  GenerateArchive(folder.path() / "mixi_001.db", options);
  // An archive whose search index is in step, as after the first start: the
  // window then builds nothing in the background while it is measured.
  CSearchIndex((folder.path() / "mixi_001.db").wstring()).Rebuild();
  std::filesystem::current_path(folder.path());

  const auto start = std::chrono::steady_clock::now();
  TPavokeApplication application(argc, argv);
  CApplicationForms forms(folder.path() / "pavoke.ini");
  MessageDiary_Form->show();
  WaitUntilExposed(*MessageDiary_Form);
  const double startupMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();

  auto openInbox = [] {
    MessageDiary_Form->MessageOpenInbox->trigger();
    QApplication::processEvents();  // lays out and paints the filled list
  };
  const double before = ResidentMegabytes();
  double openMs = TimeMs(openInbox);
  const double memoryAdded = ResidentMegabytes() - before;
  const int rows = MessageDiary_Form->MessageDiray_ListView->model()->rowCount();
  if (rows != kMessages) std::fprintf(stderr, "the list shows %d rows\n", rows);
  openMs = std::min(openMs, BestOfMs(2, openInbox));

  // The store's own listing, timed the same way (the call only).
  double storeMs = 1e300;
  for (int run = 0; run < 3; ++run) {
    VectorListItems items;
    OwnedMessageIds ids;
    storeMs = std::min(storeMs, TimeMs([&] { CMixiArchive().listInbox(&items, ids); }));
  }

  std::printf("open box %d: %.0f ms, store only %.0f ms, ratio %.2f\n", kMessages, openMs, storeMs, openMs / storeMs);
  std::printf("memory added: %.0f MB\n", memoryAdded);
  std::printf("startup: %.0f ms\n", startupMs);
  return 0;
}

const BenchGroup group("gui", &RunGuiBench);

}  // namespace
