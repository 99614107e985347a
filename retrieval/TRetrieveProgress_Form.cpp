#include "retrieval/TRetrieveProgress_Form.h"

#include <QFontMetrics>
#include <QStringList>
#include <QTextLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>

#include "retrieval/RunFailureLine.h"
#include "retrieval/TRetrieveMessageFromMixiThread.h"
#include "ui/AccountTexts.h"
#include "ui/WindowPlacement.h"

TRetrieveProgress_Form* RetrieveProgress_Form = nullptr;

namespace {

// The client area inside the 275 x 166 window frame the dialog was laid out
// for; the window manager adds its own frame around it.
constexpr int kClientWidth = 267;
constexpr int kClientHeight = 132;

QString FromWide(const std::wstring& text) { return QString::fromStdWString(text); }

QProgressBar* MakeBar(QWidget* parent, const char* name, int top, int maximum) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName(name);
  bar->setGeometry(16, top, 233, 16);
  bar->setRange(0, maximum);
  bar->setValue(0);
  bar->setTextVisible(false);
  return bar;
}

QLabel* MakeLabel(QWidget* parent, const char* name, int top, const QString& caption) {
  auto* label = new QLabel(caption, parent);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(16, top, 233, 16);
  return label;
}

// Max L, then Position D. Qt shows an empty range (L = 0) as a busy
// animation; a range of one with nothing done shows the empty bar intended.
void SetBarCounts(QProgressBar* bar, int done, int total) {
  bar->setMaximum(total > 0 ? total : 1);
  bar->setValue(done);
}

// `text` broken into at most `lines` lines of `width` pixels, the last one
// cut with an ellipsis when the text goes on.
QString FitToLines(const QString& text, const QFont& font, int width, int lines) {
  QTextLayout layout(text, font);
  QStringList fitted;
  layout.beginLayout();
  for (int n = 0; n < lines; ++n) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    const bool last = n + 1 == lines;
    fitted << (last ? QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width)
                    : text.mid(line.textStart(), line.textLength()));
  }
  layout.endLayout();
  return fitted.join(QLatin1Char('\n'));
}

}  // namespace

TRetrieveProgress_Form::TRetrieveProgress_Form(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint) {
  setObjectName("RetrieveProgress_Form");
  setWindowTitle(QStringLiteral("受信進捗状況"));
  setFixedSize(kClientWidth, kClientHeight);

  Process_Label = MakeLabel(this, "Process_Label", 8, QStringLiteral("プロセス"));
  Process_ProgressBar = MakeBar(this, "Process_ProgressBar", 24, 4);
  Progress_Label = MakeLabel(this, "Progress_Label", 48, QStringLiteral("進捗状況"));
  Progress_ProgressBar = MakeBar(this, "Progress_ProgressBar", 64, 100);

  Cancel_Button = new QPushButton(QStringLiteral("中止"), this);
  Cancel_Button->setObjectName("Cancel_Button");
  Cancel_Button->setGeometry(16, 96, 233, 25);
  Cancel_Button->setAutoDefault(false);
  connect(Cancel_Button, &QPushButton::clicked, this, &TRetrieveProgress_Form::Cancel_ButtonClick);
}

TRetrieveProgress_Form::~TRetrieveProgress_Form() {
  // The program is ending: the run must stop now (its pause and its transfer
  // are cut short), and none of its reports may reach this window any more.
  worker.Shutdown();
  worker.WaitFor();
}

void TRetrieveProgress_Form::SetCredentialSource(std::function<Credentials()> source) {
  m_credentialSource = std::move(source);
}

void TRetrieveProgress_Form::SetRunSettings(const RetrieveSettings& settings) { m_runSettings = settings; }

int TRetrieveProgress_Form::StartRetrieve() { return Start(ModeFull); }

int TRetrieveProgress_Form::StartQuickRetrieve() { return Start(ModeQuick); }

int TRetrieveProgress_Form::Start(RetrieveMode mode) {
  RetrieveSettings settings = m_runSettings;
  settings.account = m_credentialSource ? m_credentialSource() : Credentials{};
  if (settings.account.email.empty() || settings.account.password.empty()) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Pavoke"), MissingAccountText(), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.exec();
    return 0;
  }

  WaitForEarlierRun();
  if (mode == ModeFull) {
    // Runs as soon as it is built. It cannot end before this thread has
    // served its first report, so taking the handle here is safe.
    auto* thread = new TRetrieveMessageFromMixiThread(false, *this, std::move(settings));
    worker = thread->Handle();
  } else {
    auto* thread = new TRetrieveMessageFromMixiThread(true, *this, std::move(settings));
    worker = thread->Handle();
    thread->SetMode(ModeQuick);
    thread->Resume();
  }
  Cancel_Button->setText(QStringLiteral("中止"));
  return exec();
}

void TRetrieveProgress_Form::WaitForEarlierRun() {
  // A run whose dialog was closed may still be winding down. Two runs never
  // write at once: that one was asked to stop already, so its last pause and
  // transfer are cut short, and its remaining reports are served meanwhile.
  if (worker.Ended()) return;
  worker.Abort();
  worker.WaitFor();
}

void TRetrieveProgress_Form::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TRetrieveProgress_Form::FormShow() { PlaceOnWorkArea(*this); }

void TRetrieveProgress_Form::done(int result) {
  FormClose();
  QDialog::done(result);
}

void TRetrieveProgress_Form::FormClose() {
  // The close goes ahead at once; the run stops at its next check. A run
  // that has not reported yet is asked to stop too, rather than going on
  // unseen.
  if (running || !worker.Ended()) worker.Terminate();
}

void TRetrieveProgress_Form::Cancel_ButtonClick() {
  if (!running) {
    close();
    return;
  }
  worker.Terminate();
  Cancel_Button->setText(QStringLiteral("中止要求中"));
  Cancel_Button->setEnabled(false);
}

void TRetrieveProgress_Form::MarkRunning() {
  running = true;
  m_failedIds = 0;
  m_failedListPages = 0;
  m_failureLine.clear();
}

void TRetrieveProgress_Form::ShowProgress(RetrieveStage stage, int listCount, int doneCount) {
  switch (stage) {
    case StageStart:
      Process_ProgressBar->setValue(0);
      Process_ProgressBar->setMaximum(4);
      break;
    case StageInboxList:
    case StageOutboxList:
      if (stage == StageOutboxList) Process_ProgressBar->setValue(2);
      Progress_ProgressBar->setValue(0);
      ShowCountText(ListCountText(listCount));
      break;
    case StageInboxMessages:
    case StageOutboxMessages:
      Process_ProgressBar->setValue(stage == StageInboxMessages ? 1 : 3);
      SetBarCounts(Progress_ProgressBar, doneCount, listCount);
      ShowCountText(DoneCountText(doneCount, listCount));
      break;
    case StageFinished:
      Process_ProgressBar->setValue(4);
      SetBarCounts(Progress_ProgressBar, doneCount, listCount);
      break;
    case StageError:
      if (!m_failureLine.empty()) ShowFailureLine();
      break;
  }
  const std::wstring stageText =
      stage == StageFinished ? FinishedStageText(m_failedIds, m_failedListPages) : RetrieveStageText(stage);
  Process_Label->setText(FromWide(stageText));
}

void TRetrieveProgress_Form::ShowCountText(const std::wstring& text) {
  Progress_Label->setGeometry(16, 48, 233, 16);
  Progress_Label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Progress_Label->setToolTip(QString());
  Progress_Label->setText(FromWide(text));
  Progress_ProgressBar->show();
}

void TRetrieveProgress_Form::ShowFailureLine() {
  // Why the run failed takes the place of the counts and their bar, which
  // mean nothing any more: two lines, the whole text in the tool tip.
  Progress_ProgressBar->hide();
  const int lineHeight = QFontMetrics(Progress_Label->font()).lineSpacing();
  Progress_Label->setGeometry(16, 48, 233, 2 * lineHeight);
  Progress_Label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  const QString line = FromWide(m_failureLine);
  Progress_Label->setText(FitToLines(line, Progress_Label->font(), Progress_Label->width(), 2));
  Progress_Label->setToolTip(line);
}

void TRetrieveProgress_Form::ShowOutcome(const RunOutcome& outcome) {
  m_failedIds = outcome.FailedIds();
  m_failedListPages = outcome.FailedListPages();
  m_failureLine = RunFailureLine(outcome);
}

void TRetrieveProgress_Form::MarkFinished() {
  Cancel_Button->setText(QStringLiteral("閉じる"));
  Cancel_Button->setEnabled(true);
  // Disabling the button took the keyboard focus from it, and it is the
  // dialog's only control: give it back, so Space and Enter close the dialog.
  Cancel_Button->setFocus();
  running = false;
}
