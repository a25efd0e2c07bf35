#pragma once
// Screens living in other folders are opened through this table, which the
// program fills at start-up (and tests fill with what they need), so that no
// screen includes another screen's header. A screen opened only from its own
// folder (NewForm from MainForm, EndForm from ServiceForm) has no entry.
#include <functional>

enum class ScreenId {
  LoginForm,
  LoadForm,
  MainForm,
  SettingForm,
  DriverForm,
  ServiceForm,
  NewService
};

namespace Openers {

// Opens the screen: modal for dialogs (returns when it is closed), modeless for
// LoginForm, LoadForm and MainForm (returns at once).
using Opener = std::function<void()>;

void Set(ScreenId id, Opener opener);
// Runs the opener of id; does nothing when none is set.
void Open(ScreenId id);
void ClearAll();

}  // namespace Openers
