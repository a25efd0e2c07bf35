#pragma once
// The two boxes through which a screen tells the dispatcher that the database
// could not be read or that a write did not happen.
#include <QString>

class RecordSource;

// One per screen. After each read of a list, Check shows the box
// " بانک اطلاعاتي برنامه در دسترس نيست " with the file's full path when the
// read failed: at the first failing read, and again only after a read of this
// screen has succeeded, so a missing file does not ask at every activation.
class ReadWatch {
 public:
  // Returns ok, for chaining.
  bool Check(bool ok, const RecordSource& source);

 private:
  bool warned_ = false;
};

// The error box " ثبت اطلاعات در بانک اطلاعاتي انجام نشد ", title "Warning !"; while the
// server is out of reach, " بانک اطلاعاتي برنامه در دسترس نيست " and where it is.
void ShowWriteFailed();

// Asks " آيا مطمئن به حذف اين گزينه از ليست هستيد ؟ " under title and on Yes
// deletes the current row of source. A delete the database refuses shows the
// write-failed box and leaves the row listed and current. Returns whether the
// row went. With a field named, the row goes only when that field still holds
// value as it is deleted (RecordSource::DeleteIf); when it no longer does,
// nothing goes, no box is shown and the caller says why (LastFailure Changed).
bool DeleteAfterYes(RecordSource& source, const QString& title, const QString& field = QString(),
                    const QString& value = QString());
