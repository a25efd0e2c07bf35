#pragma once
// The colour button used for every command button of the program.
#include <QColor>
#include <QIcon>
#include <QPushButton>

struct ButtonLook {
  QColor bcol;   // background normally
  QColor bcolo;  // background under the pointer
  QColor fcol = Qt::black;
  QColor fcolo = Qt::black;
  bool focusr = true;  // draw a focus rectangle

  static ButtonLook Grey();     // (236,233,216) / same: list bottom bars, login
  static ButtonLook Command();  // blue (128,128,255) / green (192,255,192): main column
  static ButtonLook Dialog();   // violet (255,128,255) / green: dialog OK and Cancel
  static ButtonLook Sort();     // green / green, no focus rectangle
  static ButtonLook Search();   // white / light orange (255,224,192)
  static ButtonLook Small();    // white / white: the ">" buttons
};

class ColourButton : public QPushButton {
  Q_OBJECT
 public:
  // tx is the caption (empty on picture-only buttons); the caption is kept as
  // given, spaces included.
  ColourButton(const QString& tx, const ButtonLook& look, QWidget* parent = nullptr);

  void SetLook(const ButtonLook& look);
  const ButtonLook& Look() const { return look_; }
  // picn: the picture; picpos: whether it stands beside the caption.
  void SetPicture(const QIcon& picn, bool besideCaption = true);
  bool Hovered() const { return hovered_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  ButtonLook look_;
  bool hovered_ = false;
  bool besideCaption_ = true;
};
