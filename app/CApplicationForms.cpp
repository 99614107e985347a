/*
 * Builds the program's five windows in a fixed order and publishes each in its global pointer as
 * soon as it exists, so each later step can reach the earlier windows. The progress dialog is
 * wired to the main window only after both exist. It reads the account through a callback on every
 * call, but takes the keep-pages setting once, here. If a constructor throws, DestroyAll removes
 * whatever was already built, in reverse order, and the exception is rethrown.
 */
#include "app/CApplicationForms.h"

#include "app/TAboutBox.h"
#include "app/TMessageDiary_Form.h"
#include "app/TmixiAcount_Form.h"
#include "footprint/TFootprintBrowser_Form.h"
#include "retrieval/TRetrieveProgress_Form.h"

namespace {

// Creates a window and publishes it in its global pointer.
template <typename Form, typename... Args>
std::unique_ptr<Form> Create(Form*& global, Args&&... args) {
  auto form = std::make_unique<Form>(std::forward<Args>(args)...);
  // The global is set before the next window is built, so later steps, such as the credential
  // callback, can use it.
  global = form.get();
  return form;
}

// Destroys a window and clears its global pointer.
template <typename Form>
void Destroy(std::unique_ptr<Form>& form, Form*& global) {
  // The global is cleared first, so it never points at a window that is being destroyed.
  global = nullptr;
  form.reset();
}

}  // namespace

CApplicationForms::CApplicationForms(std::optional<std::filesystem::path> settingsPath) {
  try {
    m_mainWindow = settingsPath ? Create(MessageDiary_Form, *settingsPath) : Create(MessageDiary_Form);
    m_account = Create(mixiAcount_Form);
    m_progress = Create(RetrieveProgress_Form);
    RetrieveProgress_Form->SetCredentialSource([] {
      // The lambda captures nothing and reads the main window through its global on each call, so
      // a later change to the account is seen.
      return Credentials{MessageDiary_Form->AccountEmail, MessageDiary_Form->AccountPassword};
    });
    RetrieveSettings runSettings;
    // This is a copy taken now; a later change to KeepPages does not reach the progress dialog.
    runSettings.keepPages = MessageDiary_Form->KeepPages;
    RetrieveProgress_Form->SetRunSettings(runSettings);
    m_about = Create(AboutBox);
    m_footprint = Create(FootprintBrowser_Form);
  } catch (...) {
    DestroyAll();  // the destructor does not run for a failed constructor
    throw;
  }
}

CApplicationForms::~CApplicationForms() { DestroyAll(); }

// Safe on partly built state: Destroy on an empty pointer only nulls the global.
void CApplicationForms::DestroyAll() {
  Destroy(m_footprint, FootprintBrowser_Form);
  Destroy(m_about, AboutBox);
  Destroy(m_progress, RetrieveProgress_Form);
  Destroy(m_account, mixiAcount_Form);
  Destroy(m_mainWindow, MessageDiary_Form);
}
