#pragma once
// The common screen base: load, activate, hide and unload.
//
// A screen is loaded by Form<T>(): the first call builds it (its constructor
// builds the controls) and runs its load step; later calls return the same
// loaded screen until it is unloaded. Touching a control of another screen
// goes through Form<T>() too, so that touch loads it first.
//
// The activate step is run by the base, never by window-manager focus: each
// time the screen is opened (ShowModal / ShowModeless), and again when a modal
// screen that it opened closes. Message boxes do not count.
#include <QDialog>
#include <QPointer>
#include <functional>

class Screen : public QDialog {
  Q_OBJECT
 public:
  explicit Screen(QWidget* parent = nullptr);
  ~Screen() override;

  // Shows the screen as a modal dialog and returns when it has been hidden or
  // unloaded. Afterwards the opener (the screen that was active) runs its
  // activate step.
  void ShowModal();
  // Shows the screen and returns at once.
  void ShowModeless();
  // The screen disappears but stays loaded with all its values.
  void HideScreen();
  // Discards the screen; the next Form<T>() builds it afresh.
  void Unload();
  bool IsUnloaded() const { return unloaded_; }

  // The screen that was opened last and is still open (top of the stack of
  // open screens), or nullptr.
  static Screen* Active();

  // Runs the load step once; Form<T>() calls it.
  void RunLoadStep();

 protected:
  virtual void LoadStep() {}
  virtual void ActivateStep() {}
  // Runs when the screen becomes the active window after the dispatcher was
  // in another program (a phone application, a browser), not after another
  // screen of the program or a message box: the window system tells. Screens
  // that list what other desks change read again there what they wrote.
  virtual void ReturnStep() {}
  bool event(QEvent* event) override;
  // Runs when the screen is about to close (close box, system menu); returning
  // false cancels the close.
  virtual bool UnloadStep() { return true; }

  // Fixed-size client area in twips, and a position in screen twips (or
  // centred on the screen).
  void SetClientTwips(int width, int height);
  void PlaceAtTwips(int left, int top);
  void PlaceCentred();

  // Border styles. Fixed single: caption bar with the icon and a close box,
  // a minimise button only when asked, never a maximise button; a screen
  // left out of the task bar is a tool window to the window manager. Fixed
  // tool window: narrow caption bar with a close box, not in the task bar.
  // No border: no caption bar, not in the task bar.
  void SetFixedSingle(bool minimise = false, bool inTaskBar = true);
  void SetFixedToolWindow();
  void SetNoBorder();

  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;  // Escape closes nothing
  void reject() override;                         // only the close box closes

 private:
  void RunActivateStep();
  bool loaded_ = false;
  bool unloaded_ = false;
  bool shown_ = false;
};

// Ends the program at once: no further handler runs. Tests replace the ending
// with a hook (which then must not return into the caller's further steps
// unless the test wants that).
void EndProgram();
void SetEndProgramHook(std::function<void()> hook);  // empty hook: the real end

template <class T>
QPointer<T>& LoadedInstance() {
  static QPointer<T> instance;
  return instance;
}

// Screen T if it is loaded now, without loading it; otherwise nullptr.
template <class T>
T* Loaded() {
  QPointer<T>& instance = LoadedInstance<T>();
  return (instance && !instance->IsUnloaded()) ? instance.data() : nullptr;
}

// The loaded instance of screen T, loading it (constructor, then load step)
// when it is not loaded.
template <class T>
T& Form() {
  T* screen = Loaded<T>();
  if (!screen) {
    screen = new T();
    LoadedInstance<T>() = screen;
    screen->RunLoadStep();
  }
  return *screen;
}
