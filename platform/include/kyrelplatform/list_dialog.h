// A modal dialog with one sorted, multiple-selection list box, for tools
// that bring their own dialog: the list model (lines with item data) and
// a modal stand-in that plays the user.  What the user does is scripted
// beforehand (setListDialogScript): lines selected by their text and item
// hits, in order; a run without a script, or whose script ends before the
// dialog closes, ends as if Cancel (item 2) was hit.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "kyrelplatform/link_transport.h"

namespace kyrelplatform {

// The list box's model: lines sorted by text (byte order; equal texts keep
// their order of arrival), each with its item data and selection.
class KYREL_DESKTOP_API ListModel {
 public:
  void add(std::string text, long data);
  size_t size() const { return lines_.size(); }
  const std::string& text(size_t line) const { return lines_[line].text; }
  long data(size_t line) const { return lines_[line].data; }
  bool selected(size_t line) const { return lines_[line].selected; }
  // Selects the first unselected line of that text; false when none.
  bool selectText(const std::string& text);
  void selectAll();
  void clearSelection();
  // The item data of the selected lines, in list order.
  std::vector<long> selectedData() const;

 private:
  struct Line {
    std::string text;
    long data;
    bool selected;
  };
  std::vector<Line> lines_;
};

// The item a script step hits, or the line it selects (item 0).
struct ListDialogStep {
  int item = 0;
  std::string line;
};

// The cancelling item, hit when the script runs out.
constexpr int kListDialogCancel = 2;

// The steps the next run of the dialog plays; replaces an unplayed script.
KYREL_DESKTOP_API void setListDialogScript(std::vector<ListDialogStep> steps);

// Runs the dialog modally over the model: each scripted selection changes
// the model, each scripted item hit goes to onItem, which answers true to
// close the dialog.  The script is used up by the run.  Returns the item
// that closed the dialog.
KYREL_DESKTOP_API int runListDialog(ListModel& model, const std::function<bool(int item)>& onItem);

}  // namespace kyrelplatform
