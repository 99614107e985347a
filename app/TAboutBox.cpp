/*
 * Lays out the About dialog in code with fixed positions. Each time the program shows the dialog,
 * it centres the dialog on the primary screen and sets the version label from the FileVersion
 * string in the program file's version block. The lookup reads the block, takes its first language
 * and code page pair, and queries that pair's FileVersion entry. If any step fails, the label
 * keeps its built-in text. OK closes the dialog through a guarded handler.
 */
#include "app/TAboutBox.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/HandlerGuard.h"
#include "ui/PavokeFonts.h"
#include "platform/ProgramFile.h"
#include "platform/FileVersionInfo.h"
#include "platform/TextConvert.h"

// Set and cleared by CApplicationForms as the box is created and destroyed.
TAboutBox* AboutBox = nullptr;

namespace {

QLabel* Label(const QString& text, const char* name, int left, int top, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setTextFormat(Qt::PlainText);
  label->move(left, top);
  label->adjustSize();
  return label;
}

// The text of a UTF-16 value up to its terminating zero, within `length` units.
std::u16string TextUpToZero(const void* value, std::uint32_t length) {
  // The value is copied into a buffer of exactly `length` units, so the search for the zero stays
  // inside it; with no zero, find gives npos and substr keeps all units.
  std::u16string text(length, u'\0');
  std::memcpy(text.data(), value, length * sizeof(char16_t));
  return text.substr(0, text.find(u'\0'));
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent), m_programFile(platform::ProgramFile()) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("Pavokeについて"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
  setFont(PavokeFonts::FormFont());
  setFixedSize(298, 213);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(8, 8, 281, 161);
  Panel1->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);

  ProgramIcon = new QLabel(Panel1);
  ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
  ProgramIcon->setGeometry(8, 8, 32, 32);
  ProgramIcon->setScaledContents(true);
  ProgramIcon->setPixmap(QPixmap(QStringLiteral(":/pavoke/pavoke.png")));

  ProductName = Label(QStringLiteral("Pavoke"), "ProductName", 56, 8, Panel1);
  Version = Label(QStringLiteral("Ver. 0.0.1"), "Version", 56, 32, Panel1);
  Copyright = Label(QStringLiteral("Copyright (C) Pavoke developers"), "Copyright", 24, 64, Panel1);
  Comments = Label(QStringLiteral("mixi のメッセージを手元に保管して読むためのプログラムです。"), "Comments", 48,
                   104, Panel1);
  Comments->setWordWrap(true);
  // 281 is the panel's width, 48 the label's left edge and 8 the right margin, so the text wraps
  // within 225 pixels.
  Comments->setFixedWidth(281 - 48 - 8);
  Comments->adjustSize();

  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setGeometry(111, 180, 75, 25);
  OKButton->setDefault(true);
  connect(OKButton, &QPushButton::clicked, this, Guarded(this, &TAboutBox::OKButtonClick));
}

void TAboutBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only shows that the program asks for run FormShow; a spontaneous show from the window system
  // does not centre the box again.
  if (!event->spontaneous()) RunHandler([this] { FormShow(); });
}

void TAboutBox::FormShow() {
  // Centred on the screen.
  if (QScreen* screen = QGuiApplication::primaryScreen(); screen != nullptr) {
    QRect frame = frameGeometry();
    frame.moveCenter(screen->geometry().center());
    move(frame.topLeft());
  }

  const std::u16string path = platform::WideToUtf16(platform::NarrowToWide(m_programFile.string()));
  const std::uint32_t size = platform::GetFileVersionInfoSizeW(path);
  // A size of zero means there is no block to read, and the label keeps its text.
  if (size == 0) return;
  std::vector<unsigned char> block(size, 0);
  if (!platform::GetFileVersionInfoW(path, 0, size, block.data())) return;

  const void* translation = nullptr;
  std::uint32_t translationLength = 0;
  // Each translation entry is two 16-bit values, language then code page, so fewer than 4 bytes
  // means there is no entry to use.
  if (!platform::VerQueryValueW(block.data(), u"\\VarFileInfo\\Translation", &translation, &translationLength) ||
      translationLength < 4)
    return;
  std::uint16_t languageAndCodePage[2];
  std::memcpy(languageAndCodePage, translation, sizeof languageAndCodePage);

  char subBlock[64];
  // For example, the pair 0x0411, 0x04b0 gives "\StringFileInfo\041104b0\FileVersion"; %04x keeps
  // each half four digits wide.
  std::snprintf(subBlock, sizeof subBlock, "\\StringFileInfo\\%04x%04x\\FileVersion", languageAndCodePage[0],
                languageAndCodePage[1]);
  const void* value = nullptr;
  std::uint32_t valueLength = 0;
  if (!platform::VerQueryValueW(block.data(), platform::WideToUtf16(platform::NarrowToWide(subBlock)), &value,
                                &valueLength))
    return;
  // valueLength is passed as a count of 16-bit units, and the text stops at the first zero within
  // that count.
  const std::u16string fileVersion = TextUpToZero(value, valueLength);
  Version->setText(QStringLiteral("Ver. ") + QString::fromStdU16String(fileVersion));
  Version->adjustSize();
}

void TAboutBox::OKButtonClick() { close(); }
