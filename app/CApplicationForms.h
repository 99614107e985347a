#pragma once
// The program's five windows, created in this order and each kept in its
// global pointer: main window, account dialog, progress dialog, About box,
// footprint window. They are destroyed in the reverse order (the progress
// dialog stops a run still in flight) and must go before the application
// object does.
#include <filesystem>
#include <memory>
#include <optional>

class TAboutBox;
class TFootprintBrowser_Form;
class TMessageDiary_Form;
class TRetrieveProgress_Form;
class TmixiAcount_Form;

class CApplicationForms {
 public:
  // With no path the main window uses the running program's settings file.
  explicit CApplicationForms(std::optional<std::filesystem::path> settingsPath = std::nullopt);
  ~CApplicationForms();
  CApplicationForms(const CApplicationForms&) = delete;
  CApplicationForms& operator=(const CApplicationForms&) = delete;

 private:
  void DestroyAll();

  std::unique_ptr<TMessageDiary_Form> m_mainWindow;
  std::unique_ptr<TmixiAcount_Form> m_account;
  std::unique_ptr<TRetrieveProgress_Form> m_progress;
  std::unique_ptr<TAboutBox> m_about;
  std::unique_ptr<TFootprintBrowser_Form> m_footprint;
};
