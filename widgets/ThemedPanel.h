#pragma once
// The themed panel: a decorative container; controls on it move with it.
#include <QColor>
#include <QFrame>

class QPainter;

struct PanelColours {
  QColor headerLight{251, 210, 214};
  QColor headerDark{248, 166, 174};
  QColor backLight{254, 239, 240};
  QColor backDark{252, 221, 224};
  QColor border{0, 0, 192};
  QColor text{106, 21, 29};
};

class ThemedPanel : public QFrame {
  Q_OBJECT
 public:
  // Style-1 panel with the default theme colours.
  explicit ThemedPanel(QWidget* parent = nullptr);
  ThemedPanel(const PanelColours& colours, QWidget* parent = nullptr);
  void SetColours(const PanelColours& colours);
  // Paints a panel in rect, as the widget paints itself.
  static void Draw(QPainter& painter, const QRect& rect, const PanelColours& colours);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  PanelColours colours_;
};
