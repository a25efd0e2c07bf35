// The widget kit: the controls bound to a record source, the message boxes,
// the look, the colour button and the themed panel.
#include <gtest/gtest.h>

#include <functional>

#include <QCheckBox>
#include <QFontInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "data/Queries.h"
#include "data/RecordSource.h"
#include "tests/support/DataFixture.h"
#include "tests/support/TestSupport.h"
#include "widgets/Binding.h"
#include "widgets/ColourButton.h"
#include "widgets/Look.h"
#include "widgets/MessageBox.h"
#include "widgets/PlainItemDelegate.h"
#include "widgets/TextLine.h"
#include "widgets/ThemedPanel.h"

namespace {

// ---------------------------------------------------------- bound controls

// Bound controls, as the user works them.
class BindingTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    AddSubscribers({QStringLiteral("آرش"), QStringLiteral("بابک"), QStringLiteral("O'Neil")});
    Load(source_, Queries::Subscribers);
  }
};

TEST_F(BindingTest, TextBoxShowsTheCurrentRowAndRecordsWhatIsTyped) {
  QLineEdit box;
  BindTextBox(&box, source_, QStringLiteral("Name"));
  EXPECT_EQ(box.text(), QStringLiteral("آرش"));
  Type(&box, QStringLiteral("ی"));
  EXPECT_EQ(source_.Field(QStringLiteral("Name")), QStringLiteral("آرشی"));
  source_.MoveLast();
  EXPECT_EQ(box.text(), QStringLiteral("O'Neil"));
  box.setText(QStringLiteral("set by the screen"));
  EXPECT_EQ(source_.Field(QStringLiteral("Name")), QStringLiteral("set by the screen"));
  ASSERT_TRUE(source_.Update());
  EXPECT_EQ(Exec(QStringLiteral("SELECT Name FROM Moshtarak WHERE ID=3")),
            QStringLiteral("set by the screen"));

  ASSERT_TRUE(source_.Refresh());  // drops the typed letter of the first row
  EXPECT_EQ(box.text(), QStringLiteral("آرش"));
  EXPECT_FALSE(source_.Find(QStringLiteral("Name"), QStringLiteral("نیست")));
  EXPECT_EQ(box.text(), QString());
}

TEST_F(BindingTest, CheckBoxIsTickedWhenTheFieldIsTrue) {
  Exec(QStringLiteral("INSERT INTO Driver (Name, Vaziyat) VALUES ('a', 0), ('b', 1)"));
  RecordSource drivers(connection_);
  Load(drivers, Queries::Drivers);
  QCheckBox box;
  BindCheckBox(&box, drivers, QStringLiteral("Vaziyat"));
  EXPECT_FALSE(box.isChecked());
  drivers.MoveLast();
  EXPECT_TRUE(box.isChecked());
  EXPECT_TRUE(drivers.Find(QStringLiteral("Name"), QStringLiteral("b")));
  drivers.SetCurrentRow(0);
  EXPECT_FALSE(box.isChecked());
}

TEST_F(BindingTest, GridLineAndCurrentRowFollowEachOther) {
  RecordGrid grid(source_, {{QStringLiteral("کد"), QStringLiteral("ID"), 600},
                            {QStringLiteral("نام"), QStringLiteral("Name"), 1500}});
  QLineEdit box;
  BindTextBox(&box, source_, QStringLiteral("Name"));
  grid.resize(300, 200);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  EXPECT_EQ(grid.columnWidth(1), 100);
  EXPECT_EQ(grid.model()->rowCount(), 3);
  EXPECT_EQ(grid.model()->index(2, 1).data().toString(), QStringLiteral("O'Neil"));
  EXPECT_EQ(grid.model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("نام"));

  const auto selectedRows = [&] {
    QList<int> rows;
    for (const QModelIndex& index : grid.selectionModel()->selectedRows()) rows << index.row();
    return rows;
  };
  EXPECT_EQ(selectedRows(), QList<int>{0});

  ClickCell(grid, 1, 1);
  EXPECT_EQ(source_.CurrentRow(), 1);
  EXPECT_EQ(box.text(), QStringLiteral("بابک"));
  QTest::keyClick(&grid, Qt::Key_Down);
  EXPECT_EQ(source_.CurrentRow(), 2);

  ASSERT_TRUE(source_.Refresh());
  ASSERT_TRUE(source_.Find(QStringLiteral("Name"), QStringLiteral("O'Neil")));
  EXPECT_EQ(selectedRows(), QList<int>{2});
  EXPECT_FALSE(source_.Find(QStringLiteral("Name"), QStringLiteral("کسی")));
  EXPECT_EQ(selectedRows(), QList<int>{});

  source_.SetCurrentRow(0);
  QSignalSpy activated(&grid, &RecordGrid::RowActivated);
  QTest::keyClick(&grid, Qt::Key_Return);
  EXPECT_EQ(activated.count(), 1);
  DoubleClickCell(grid, 1, 0);
  EXPECT_EQ(activated.count(), 2);
  EXPECT_EQ(source_.CurrentRow(), 1);
}

// A grid's model resets around every change of the rows: the views see the
// rows they showed until the reset begins, and the new ones once it ends.
TEST_F(BindingTest, GridModelResetsAroundEveryChangeOfTheRows) {
  RecordGrid grid(source_, {{QStringLiteral("کد"), QStringLiteral("ID"), 600},
                            {QStringLiteral("نام"), QStringLiteral("Name"), 1500}});
  const auto rows = [&] {
    return QString::number(source_.RecordCount()) + QLatin1Char(':') +
           Column(source_, QStringLiteral("Name")).join(QLatin1Char(','));
  };
  QString step, emitted, shown = rows();
  QObject::connect(&source_, &RecordSource::RowsAboutToReset, [&] { emitted += 'a'; });
  QObject::connect(&source_, &RecordSource::RowsReset, [&] { emitted += 'r'; });
  QObject::connect(grid.model(), &QAbstractItemModel::modelAboutToBeReset,
                   [&] { EXPECT_EQ(rows(), shown) << step.toStdString(); });
  QObject::connect(grid.model(), &QAbstractItemModel::modelReset, [&] { shown = rows(); });
  QObject::connect(grid.model(), &QAbstractItemModel::dataChanged, [&] { shown = rows(); });

  struct Case {
    const char* name;
    std::function<void()> change;
    const char* emitted;  // a: RowsAboutToReset, r: RowsReset
  } cases[] = {
      {"refresh",
       [&] {
         AddSubscribers({QStringLiteral("پویا")});
         EXPECT_TRUE(source_.Refresh());
       },
       "ar"},
      {"sort", [&] { EXPECT_TRUE(source_.Sort(QStringLiteral("Name"))); }, "ar"},
      {"add new", [&] { EXPECT_TRUE(source_.AddNew()); }, "ar"},
      {"delete the new row", [&] { EXPECT_TRUE(source_.Delete()); }, "ar"},
      {"delete",
       [&] {
         source_.SetCurrentRow(0);
         EXPECT_TRUE(source_.Delete());
       },
       "ar"},
      {"update rolled back",
       [&] {
         EXPECT_FALSE(connection_.Transaction([&] {
           source_.SetField(QStringLiteral("Name"), QStringLiteral("x"));
           return source_.Update() && false;
         }));
       },
       "ar"},
      {"delete rolled back",
       [&] { EXPECT_FALSE(connection_.Transaction([&] { return source_.Delete() && false; })); },
       "arar"},
      {"refresh inside a group rolled back",
       [&] {
         EXPECT_FALSE(connection_.Transaction([&] {
           source_.SetField(QStringLiteral("Name"), QStringLiteral("x"));
           return source_.Update() && source_.Refresh() && false;
         }));
       },
       "ar"},
      {"refresh failing",
       [&] {
         source_.SetRecordSource(QStringLiteral("SELECT * FROM NoSuchTable"));
         EXPECT_FALSE(source_.Refresh());
       },
       "ar"},
      {"add new without columns", [&] { EXPECT_FALSE(source_.AddNew()); }, ""},
  };
  for (const Case& c : cases) {
    step = QLatin1String(c.name);
    emitted.clear();
    c.change();
    EXPECT_EQ(emitted, QLatin1String(c.emitted)) << c.name;
    EXPECT_EQ(shown, rows()) << c.name;
    EXPECT_EQ(grid.model()->rowCount(), source_.RecordCount()) << c.name;
  }
}

// A grid reads right to left on its own, whatever its parent's direction.
TEST_F(BindingTest, GridPutsItsFirstColumnOnTheRight) {
  QWidget leftToRight;
  leftToRight.setLayoutDirection(Qt::LeftToRight);
  leftToRight.resize(400, 200);
  RecordGrid grid(source_,
                  {{QStringLiteral("کد"), QStringLiteral("ID"), 600},
                   {QStringLiteral("نام"), QStringLiteral("Name"), 1500}},
                  &leftToRight);
  grid.resize(400, 200);
  leftToRight.show();
  EXPECT_EQ(grid.layoutDirection(), Qt::RightToLeft);
  EXPECT_GT(grid.columnViewportPosition(0), grid.columnViewportPosition(1));
}

// The grid's header keeps its captions laid out, and paints the same picture,
// pixel for pixel, as Qt's own header over the same grid: Persian captions
// with their spaces and colons, a Latin one, an empty one, one too wide for
// its section (elided), in a bold font and a plain one.
TEST_F(BindingTest, GridHeaderPaintsAsQtsHeaderDoes) {
  for (const QFont& font : {Look::Tahoma(8.25, true), Look::Tahoma(9)}) {
    SCOPED_TRACE(font.bold() ? "bold" : "plain");
    QWidget window;
    window.setLayoutDirection(Qt::RightToLeft);
    window.resize(600, 240);
    RecordGrid grid(source_,
                    {{QStringLiteral(" كد :"), QStringLiteral("ID"), 615},
                     {QStringLiteral(" : مشترک"), QStringLiteral("Name"), 1500},
                     {QStringLiteral("Tel"), QStringLiteral("Tel"), 1245},
                     {QString(), QStringLiteral("Address"), 600},
                     {QStringLiteral("آدرس كامل مشترک"), QStringLiteral("Address"), 450}},
                    &window);
    grid.setGeometry(0, 0, 600, 120);
    QHeaderView* header = grid.horizontalHeader();
    header->setFont(font);
    auto* qts = new QHeaderView(Qt::Horizontal, &window);
    qts->setModel(grid.model());
    qts->setSelectionModel(grid.selectionModel());
    qts->setHighlightSections(header->highlightSections());
    qts->setSectionsClickable(header->sectionsClickable());
    qts->setMinimumSectionSize(header->minimumSectionSize());
    qts->setFont(font);
    for (int section = 0; section < header->count(); ++section)
      qts->resizeSection(section, header->sectionSize(section));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    qts->setGeometry(QRect(QPoint(0, 130), header->size()));
    EXPECT_EQ(header->grab().toImage(), qts->grab().toImage());
    // Painted again after a change of its look, each time as Qt's header.
    const std::pair<const char*, std::function<void(QHeaderView*)>> changes[] = {
        {"a section wider", [](QHeaderView* h) { h->resizeSection(1, h->sectionSize(1) + 9); }},
        {"sorted",
         [](QHeaderView* h) {
           h->setSortIndicatorShown(true);
           h->setSortIndicator(2, Qt::AscendingOrder);
         }},
        {"another palette",
         [](QHeaderView* h) {
           QPalette palette = h->palette();
           palette.setColor(QPalette::Button, QColor(0xd0, 0xe0, 0xff));
           palette.setColor(QPalette::ButtonText, Qt::darkRed);
           h->setPalette(palette);
         }},
    };
    for (const auto& [name, change] : changes) {
      change(header);
      change(qts);
      qts->resize(header->size());
      EXPECT_EQ(header->grab().toImage(), qts->grab().toImage()) << name;
    }
  }
}

TEST_F(BindingTest, ComboListsTheNamesAndKeepsAWrittenText) {
  Exec(QStringLiteral("INSERT INTO Driver (Name) VALUES ('رضا'), ('مهدی')"));
  RecordSource drivers(connection_);
  Load(drivers, Queries::FreeDrivers);
  RecordCombo combo(drivers, QStringLiteral("Name"));
  combo.SetText(QStringLiteral("انتخاب کنید"));
  ASSERT_EQ(combo.count(), 2);
  EXPECT_EQ(combo.itemText(0), QStringLiteral("رضا"));
  EXPECT_EQ(combo.itemText(1), QStringLiteral("مهدی"));
  EXPECT_EQ(combo.Text(), QStringLiteral("انتخاب کنید"));

  combo.setCurrentIndex(1);
  EXPECT_EQ(combo.Text(), QStringLiteral("مهدی"));
  combo.SetText(QStringLiteral("کسی که نیست"));
  EXPECT_EQ(combo.Text(), QStringLiteral("کسی که نیست"));
  // A written text longer than the box shows from its beginning.
  EXPECT_EQ(combo.lineEdit()->cursorPosition(), 0);

  Exec(QStringLiteral("INSERT INTO Driver (Name) VALUES ('نوید')"));
  ASSERT_TRUE(drivers.Refresh());
  EXPECT_EQ(combo.count(), 3);
  EXPECT_EQ(combo.Text(), QStringLiteral("کسی که نیست"));

  combo.lineEdit()->clear();
  Type(combo.lineEdit(), QStringLiteral("رضا"));
  EXPECT_EQ(combo.Text(), QStringLiteral("رضا"));
}

// ----------------------------------------------------------- message boxes

TEST(MessageBox, ScriptedAnswersThenDefaults) {
  ScriptedBoxes boxes;
  boxes.Answer(BoxAnswer::No);
  ShownBox seen{};
  boxes.OnNextBox([&](const ShownBox& box) { seen = box; });
  EXPECT_EQ(ShowBox(BoxKind::Question, " q ", "Delete Driver"), BoxAnswer::No);
  EXPECT_EQ(seen.text, " q ");
  seen = {};
  EXPECT_EQ(ShowBox(BoxKind::Question, "a", "b"), BoxAnswer::Yes);
  EXPECT_EQ(seen.text, "");  // the hook ran once only
  EXPECT_EQ(ShowBox(BoxKind::ExitQuestion, "a", " "), BoxAnswer::No);
  EXPECT_EQ(ShowBox(BoxKind::Error, "a", "b"), BoxAnswer::Ok);
  EXPECT_EQ(ShowBox(BoxKind::Warning, "a", "b"), BoxAnswer::Ok);
  ASSERT_EQ(boxes.Shown().size(), 5);
  EXPECT_EQ(boxes.Shown()[0].kind, BoxKind::Question);
  EXPECT_EQ(boxes.Shown()[0].title, "Delete Driver");
  EXPECT_EQ(boxes.Shown()[2].title, " ");
}

TEST(MessageBox, RealBoxesHaveTheirIconButtonsDefaultAndExactTexts) {
  const struct {
    BoxKind kind;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton byDefault;
    BoxAnswer onEnter;
  } cases[] = {
      {BoxKind::Error, QMessageBox::Critical, QMessageBox::Ok, QMessageBox::Ok, BoxAnswer::Ok},
      {BoxKind::Warning, QMessageBox::Warning, QMessageBox::Ok, QMessageBox::Ok, BoxAnswer::Ok},
      {BoxKind::Question, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
       QMessageBox::Yes, BoxAnswer::Yes},
      {BoxKind::ExitQuestion, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No,
       QMessageBox::No, BoxAnswer::No},
  };
  const QString text = QStringLiteral(" <b>آيا</b> &amp; مطمئن هستيد ؟ ");
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.kind));
    bool checked = false;
    WhenShown<QMessageBox>([&](QMessageBox& box) {
      checked = true;
      EXPECT_EQ(box.icon(), c.icon);
      EXPECT_EQ(box.standardButtons(), c.buttons);
      EXPECT_EQ(box.standardButton(box.defaultButton()), c.byDefault);
      EXPECT_EQ(box.text(), text);
      EXPECT_EQ(box.textFormat(), Qt::PlainText);
      EXPECT_EQ(box.windowTitle(), " Warninng ! ");
      EXPECT_EQ(box.layoutDirection(), Qt::RightToLeft);
      QTest::keyClick(&box, Qt::Key_Escape);  // Escape answers No or OK, never Yes
      if (box.isVisible()) QTest::keyClick(box.focusWidget(), Qt::Key_Return);
    });
    const BoxAnswer answer = ShowBox(c.kind, text, " Warninng ! ");
    EXPECT_TRUE(checked);
    EXPECT_NE(answer, BoxAnswer::Yes);
  }
  // Enter answers with the default button.
  for (const auto& c : cases) {
    WhenShown<QMessageBox>(
        [](QMessageBox& box) { QTest::keyClick(box.focusWidget(), Qt::Key_Return); });
    EXPECT_EQ(ShowBox(c.kind, "t", "t"), c.onEnter) << int(c.kind);
  }
  // The other button answers No.
  WhenShown<QMessageBox>([](QMessageBox& box) { box.button(QMessageBox::No)->click(); });
  EXPECT_EQ(ShowBox(BoxKind::Question, "t", "t"), BoxAnswer::No);
}

// ----------------------------------------------------------------- the look

TEST(Look, PicturesAreNeverNullAndTahomaFallsBackToAPersianFont) {
  for (const char* name : {"dialog-ok", "dialog-cancel", "edit-find", "list-add", "document-edit",
                           "edit-delete", "document-save", "go-previous", "view-refresh",
                           "application-exit", "no-such-picture-here"}) {
    const QIcon icon = Look::Picture(name);
    EXPECT_FALSE(icon.pixmap(16).isNull()) << name;
  }
  EXPECT_FALSE(Look::WindowIcon().pixmap(32).isNull());
  const QFontInfo info(Look::Tahoma(9.75, true));
  EXPECT_TRUE(info.family() == "Tahoma" || info.family() == "Noto Sans Arabic UI" ||
              info.family() == "Noto Sans Arabic" || info.family() == "DejaVu Sans")
      << info.family().toStdString();
  EXPECT_TRUE(info.bold());
  EXPECT_EQ(Twips(7455), 497);
  EXPECT_EQ(Twips(240), 16);
}

TEST(ColourButton, BackgroundFollowsThePointer) {
  QWidget screen;  // a window with a dialog button, as a screen has one
  screen.resize(Twips(3000), Twips(1500));
  auto* button = new ColourButton("OK", ButtonLook::Dialog(), &screen);
  button->setGeometry(TwipsRect(1800, 120, 1000, 375));
  screen.show();
  const QPoint middle(4, button->height() / 2);
  const QColor normal = button->grab().toImage().pixelColor(middle);
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(button, &enter);
  EXPECT_TRUE(button->Hovered());
  const QColor over = button->grab().toImage().pixelColor(middle);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(button, &leave);
  EXPECT_FALSE(button->Hovered());
  // violet normally, green under the pointer
  EXPECT_GT(normal.red(), normal.green());
  EXPECT_GT(over.green(), over.red());

  // A picture-only button shows its picture.
  ColourButton picture(QString(), ButtonLook::Small(), &screen);
  picture.resize(30, 30);
  picture.SetPicture(Look::Picture("edit-find"));
  ColourButton plain(QString(), ButtonLook::Small(), &screen);
  plain.resize(30, 30);
  EXPECT_NE(picture.grab().toImage(), plain.grab().toImage());
  if (qEnvironmentVariableIsSet("DORVANTA_SHOTS")) {
    picture.move(150, 100);
    button->SetPicture(Look::Picture("dialog-ok"));
    button->setFocus();
    SaveShot(screen, QStringLiteral("buttons"));
  }
}

TEST(ThemedPanel, PaintsItsColoursAndHoldsControls) {
  ThemedPanel panel;
  panel.resize(200, 100);
  auto* box = new QLineEdit(&panel);
  box->move(10, 40);
  panel.move(50, 50);
  EXPECT_EQ(box->mapTo(&panel, QPoint()), QPoint(10, 40));
  const QImage shot = panel.grab().toImage();
  SaveShot(shot, QStringLiteral("panel"));
  EXPECT_EQ(shot.pixelColor(100, 0).rgb(), PanelColours().border.rgb());
  EXPECT_NE(shot.pixelColor(150, 5), shot.pixelColor(150, 95));
}

// ------------------------------------------------------------ kept texts

// A number drawn from its characters' kept glyphs is the same picture, pixel
// for pixel, as the number laid out whole, in the program's fonts; a text
// that is not a number is drawn whole.
TEST(KeptTexts, NumberFromItsCharactersIsTheNumberLaidOutWhole) {
  const QStringList numbers = {QStringLiteral("+98 912 8034960"), QStringLiteral("1405/10/01"),
                               QStringLiteral("18:45"), QStringLiteral("(021) 88-77.66")};
  const auto picture = [](const std::vector<const TextLine*>& parts) {
    QImage image(240, 30, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    qreal left = 3.25;
    for (const TextLine* part : parts) {
      part->Draw(painter, left, 20);
      left += part->Width();
    }
    return image;
  };
  KeptTexts kept;
  for (const QFont& font : {Look::Tahoma(9), Look::Tahoma(9, true)})
    for (const QString& number : numbers) {
      SCOPED_TRACE(number.toStdString() + (font.bold() ? " bold" : ""));
      const std::vector<const TextLine*> parts = kept.Number(number, font);
      EXPECT_EQ(parts.size(), size_t(number.size()));
      const TextLine whole(number, font, Qt::LeftToRight);
      EXPECT_EQ(picture(parts), picture({&whole}));
    }
  EXPECT_EQ(kept.Number(QStringLiteral("0912x"), Look::Tahoma(9)).size(), 1u);
  EXPECT_EQ(kept.Number(QStringLiteral("۰۹۱۲"), Look::Tahoma(9)).size(), 1u);
}

// ------------------------------------------------------- plain item delegate

// A view painted through the plain delegate is the same picture, pixel for
// pixel, as through the style's own: right to left and left to right, Persian
// (names drawn from their words) and digits (codes, dates, times, drawn from their characters),
// empty, selected, wrapped words, the current cell with the focus, a text too wide for its cell
// (elided by the style).
TEST(PlainItemDelegate, PaintsTheViewAsTheStyleDoes) {
  const QStringList texts = {QStringLiteral("آرش رضايي"),
                             QStringLiteral("مهدي ژاله وند کرمانی"),
                             QStringLiteral("09121234567"),
                             QString(),
                             QStringLiteral(" : مشترک"),
                             QStringLiteral("خيابان آزادي، کوچه دوم، پلاک ۱۲، طبقه سوم، واحد ۵"),
                             QStringLiteral("021 5555   10:42"),
                             QStringLiteral("158392"),
                             QStringLiteral("1405/10/01"),
                             QStringLiteral("18:45"),
                             QStringLiteral("12:"),
                             QStringLiteral("تهران، خیابان آزادی، پلاک 12"),
                             QStringLiteral("45 متری نبش کوچه‌ی دوم"),
                             QStringLiteral("نبش کوچه دوم،"),
                             QStringLiteral("میدان ٣ و ۴ 7"),
                             QStringLiteral("۰۹۱۲ ۱۲۳ ۴۵۶۷")};
  for (const Qt::LayoutDirection direction : {Qt::RightToLeft, Qt::LeftToRight}) {
    SCOPED_TRACE(direction == Qt::RightToLeft ? "right to left" : "left to right");
    QTableWidget table(3, int(texts.size()));
    table.setLayoutDirection(direction);
    table.setFont(Look::Tahoma(9));
    table.horizontalHeader()->setDefaultSectionSize(200);  // no text elided
    table.resize(int(texts.size()) * 200 + 60, 120);
    for (int row = 0; row < 3; ++row)
      for (int column = 0; column < texts.size(); ++column)
        table.setItem(row, column, new QTableWidgetItem(texts[(column + row) % texts.size()]));
    table.item(2, 1)->setTextAlignment(Qt::AlignCenter);
    table.item(0, 6)->setTextAlignment(Qt::AlignCenter);
    table.setSelectionBehavior(QAbstractItemView::SelectRows);
    table.selectRow(1);
    QListWidget list;
    list.setLayoutDirection(direction);
    list.setFont(Look::Tahoma(9));
    list.resize(260, 120);
    list.addItems(texts);
    list.setCurrentRow(5);
    for (QAbstractItemView* view : std::initializer_list<QAbstractItemView*>{&table, &list}) {
      view->show();
      view->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(view));
      view->setFocus();
      ASSERT_TRUE(view->hasFocus());
      const QImage before = view->grab().toImage();
      PlainItemDelegate delegate;
      view->setItemDelegate(&delegate);
      const QImage after = view->grab().toImage();
      view->setItemDelegate(nullptr);
      EXPECT_EQ(after, before) << view->metaObject()->className();
    }
  }
}

}  // namespace
