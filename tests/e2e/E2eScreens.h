#pragma once
// What several end-to-end programs know of the program's screens: their
// window titles, and points of the main window and the subscriber editor to
// click, in twips of the screen's client area as the layouts are written.
#include <QString>

#include "services/EndFormLayout.h"
#include "services/NewServiceLayout.h"
#include "subscribers/MainFormLayout.h"
#include "subscribers/NewFormLayout.h"
#include "widgets/Geometry.h"

namespace E2eScreens {

inline const QString kMainTitle = QStringLiteral("Dorvanta");
inline const QString kLoginTitle = QStringLiteral("  ورود به برنامه");
inline const QString kExitQuestionTitle = QStringLiteral(" ");
inline const QString kEditorTitle = QStringLiteral("   ثبت يا مشترک");
inline const QString kServiceTitle = QStringLiteral("   ثبت يا ويرايش سرويس");
inline const QString kListTitle = QStringLiteral("   ليست سرويس ها");
inline const QString kEndTitle = QStringLiteral("   ثبت زمان برگشت");

// A point in a client area, in twips; most are a control's centre.
struct Spot {
  int x, y;
};
constexpr Spot Centre(const Place& place) { return {place.CentreX(), place.CentreY()}; }

// Main window: a command-column button (0-based), the two search boxes.
constexpr Spot Command(int index) {
  return Centre(MainFormLayout::Command(index).On(MainFormLayout::CommandColumn));
}
constexpr Spot kCodeBox = Centre(MainFormLayout::Text1.On(MainFormLayout::SearchBar));
constexpr Spot kNameBox = Centre(MainFormLayout::Text2.On(MainFormLayout::SearchBar));
// Subscriber editor (its panel covers the client area).
constexpr Spot kEditorName = Centre(NewFormLayout::Text2.On(NewFormLayout::Panel));
constexpr Spot kEditorTel = Centre(NewFormLayout::Text3.On(NewFormLayout::Panel));
constexpr Spot kEditorAddress = Centre(NewFormLayout::Text4.On(NewFormLayout::Panel));
constexpr Spot kEditorOk = Centre(NewFormLayout::Cmd_OK.On(NewFormLayout::Panel));
constexpr Spot kEditorCancel = Centre(NewFormLayout::Cmd_Cancel.On(NewFormLayout::Panel));

// The road of a trip: the main window's code box and its services button
// (Button6 of the command column); a point on the service editor's driver
// list's text, right of its middle; the return-time entry's time box and OK.
constexpr Place kTripCodeBox = MainFormLayout::Text1.On(MainFormLayout::SearchBar);
constexpr Place kServicesButton = MainFormLayout::Command(5).On(MainFormLayout::CommandColumn);
constexpr Place kDriverListPlace = NewServiceLayout::DataCombo1.On(NewServiceLayout::Panel1);
constexpr Spot kDriverText{kDriverListPlace.CentreX() + 200, kDriverListPlace.CentreY()};
constexpr Place kReturnTime = EndFormLayout::Text1.On(EndFormLayout::Panel1);
constexpr Place kReturnOk = EndFormLayout::Cmd_OK.On(EndFormLayout::Panel1);

}  // namespace E2eScreens
