/*
 * Builds the editor's window from a table of fields and binds each box to Adodc1, so the values
 * are read and written through that one record source. LoadStep gives the source its connection
 * text, which the Refresh in ActivateStep needs; ActivateStep then starts a new row or reads the
 * chosen subscriber, as Module1::SubscriberMode says. OK writes the row, and Saved tells a second
 * OK in mode 1 that only closing is left.
 */
#include "subscribers/NewForm.h"

#include <tuple>
#include <utility>

#include "data/Queries.h"
#include "shell/Module1.h"
#include "subscribers/NewFormLayout.h"
#include "widgets/Binding.h"
#include "widgets/Controls.h"
#include "widgets/DataBoxes.h"
#include "widgets/Look.h"
#include "widgets/MessageBox.h"

namespace {

const QColor kNavy(0, 0, 128);
const QColor kDarkRed(64, 0, 0);

PanelColours GreenTheme() {
  PanelColours colours;
  colours.headerLight = QColor(200, 229, 216);
  colours.headerDark = QColor(146, 203, 177);
  colours.backLight = QColor(235, 245, 241);
  colours.backDark = QColor(213, 235, 225);
  colours.border = QColor(136, 198, 170);
  colours.text = QColor(0, 59, 33);
  return colours;
}

QLineEdit* FieldBox(QWidget* parent, const QRect& rect, int maxLength) {
  QLineEdit* box = Controls::TextBox(parent, rect, Controls::kRightEdge, maxLength);
  QPalette palette = box->palette();
  palette.setColor(QPalette::Text, kDarkRed);
  box->setPalette(palette);
  return box;
}

}  // namespace

// connection_ must stay declared before Adodc1 in the class: members are built in that order, and
// the source takes the connection in its constructor.
NewForm::NewForm() : Adodc1(connection_) {
  namespace L = NewFormLayout;
  setWindowTitle(QStringLiteral("   ثبت يا مشترک"));
  SetFixedToolWindow();
  SetClientTwips(L::Client.width, L::Client.height);
  PlaceAtTwips(L::Left, L::Top);
  setLayoutDirection(Qt::RightToLeft);
  setFont(Look::Tahoma(9));

  Panel = new ThemedPanel(GreenTheme(), this);
  Panel->setGeometry(TwipsRect(L::Panel));
  const QFont font = Look::Tahoma(9);
  // Each field: its caption, its box bound to the subscriber's field, and the
  // picture beside the caption. The code box only shows the code.
  const struct {
    // References to the pointer members, so the loops below fill in the form's own Label, Text and
    // Image pointers.
    QLabel*& label;
    const char* caption;
    Place labelPlace;
    QLineEdit*& box;
    Place boxPlace;
    // A negative length marks the code box, which gets no length limit and is centred.
    int maxLength;
    const char* field;
    QLabel*& image;
    const char* picture;
    Place imagePlace;
  } fields[] = {
      {Label1, "كد اشتراک:", L::Label1, Text1, L::Text1, -1, "ID", Image1, "view-barcode",
       L::Image1},
      {Label2, "نام :", L::Label2, Text2, L::Text2, 20, "Name", Image5, "im-user", L::Image5},
      {Label4, "تلفن:", L::Label4, Text3, L::Text3, 20, "Tel", Image3, "call-start", L::Image3},
      {Label3, "آدرس:", L::Label3, Text4, L::Text4, 80, "Address", Image4, "go-home", L::Image4},
  };
  for (const auto& f : fields) {
    f.label =
        Controls::Label(Panel, QString::fromUtf8(f.caption), TwipsRect(f.labelPlace), kNavy, font);
    f.box = f.maxLength < 0 ? Controls::TextBox(Panel, TwipsRect(f.boxPlace), Qt::AlignHCenter)
                            : FieldBox(Panel, TwipsRect(f.boxPlace), f.maxLength);
  }
  Text1->setEnabled(false);
  Text4->setFont(Look::Tahoma(8.25));
  for (const auto& f : fields) BindTextBox(f.box, Adodc1, QString::fromUtf8(f.field));

  std::tie(Cmd_OK, Cmd_Cancel) = Controls::OkCancel(
      Panel, L::Cmd_OK, L::Cmd_Cancel, Controls::DialogFace::Captioned, this,
      [this] { Cmd_OK_Click(); }, [this] { Cmd_Cancel_Click(); });

  // One above the converted position and 3 high, so the middle row of the line falls on 2400
  // twips.
  Line1 = Controls::Line(Panel, QRect(0, Twips(2400) - 1, Twips(L::Panel.width), 3));
  Line2 = Controls::Line(Panel, QRect(Twips(2850), Twips(765) - 1, Twips(5835 - 2850), 3));
  for (const auto& f : fields)
    f.image = Controls::Icon(Panel, QString::fromUtf8(f.picture), TwipsRect(f.imagePlace));
  setTabOrder(Text2, Text3);
  setTabOrder(Text3, Text4);
  setTabOrder(Text4, Cmd_OK);
  setTabOrder(Cmd_OK, Cmd_Cancel);
}

void NewForm::LoadStep() { Adodc1.SetConnectionString(Module1::ConnStr); }

void NewForm::ActivateStep() {
  if (Module1::SubscriberMode == 1) {
    // Left true from an earlier save, this would make the first OK close without writing.
    Saved = false;
    Adodc1.SetRecordSource(Queries::Subscribers);
    Adodc1.Refresh();
    Adodc1.AddNew();
    // Comes after AddNew so that the number goes into the new row; the exchange empties PresetTel
    // for the next opening.
    if (!PresetTel.isEmpty()) Text3->setText(std::exchange(PresetTel, QString()));
  } else {
    Adodc1.SetRecordSource(Queries::SubscriberById, Module1::EditSubscriberID);
    Adodc1.Refresh();
  }
  Text2->setFocus();
}

void NewForm::Cmd_OK_Click() {
  // Text1 is left out because the database gives the code. Trimming serves only this test: a box
  // holding just spaces counts as empty.
  for (QLineEdit* box : {Text2, Text3, Text4}) {
    if (box->text().trimmed().isEmpty()) {
      ShowBox(BoxKind::Warning, QStringLiteral(" لطفا همه گزينه ها را کامل کنيد "),
              QStringLiteral("Warning"));
      return;
    }
  }
  if (Module1::SubscriberMode == 1 && Saved) {
    Unload();
    return;
  }
  // A write the database refuses keeps the screen as it is, with what was typed.
  if (!Adodc1.Update()) {
    ShowWriteFailed();
    return;
  }
  Adodc1.Refresh();
  if (Module1::SubscriberMode != 1) {
    Unload();
    return;
  }
  // The plain query lists the newest subscriber last: show it with its code.
  Adodc1.MoveLast();
  // The row is already stored, so there is nothing left to cancel and OK becomes the way out.
  Cmd_Cancel->setEnabled(false);
  // Set only after a successful write; after a refused one the next OK tries Update again.
  Saved = true;
}

void NewForm::Cmd_Cancel_Click() {
  Adodc1.Refresh();
  HideScreen();
}
