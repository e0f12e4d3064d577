// The list dialog's model and its scripted modal run.
#include "kyrelplatform/list_dialog.h"

#include <algorithm>
#include <utility>

namespace kyrelplatform {
namespace {

// Keeps text lines sorted, each with a data value and a selection flag, and plays a prepared list
// of steps against them in place of a user. A step either selects a line by its text or passes an
// item number to the callback, and the run ends when the callback returns true.
std::vector<ListDialogStep> gScript;

}  // namespace

void ListModel::add(std::string text, long data) {
  // upper_bound lands after equal texts, so duplicates stay in the order they were added.
  const auto at = std::upper_bound(lines_.begin(), lines_.end(), text,
                                   [](const std::string& t, const Line& line) { return t < line.text; });
  lines_.insert(at, Line{std::move(text), data, false});
}

// Skips lines already selected, so repeating a text selects its next duplicate; false when none is
// left.
bool ListModel::selectText(const std::string& text) {
  for (Line& line : lines_)
    if (!line.selected && line.text == text) return line.selected = true;
  return false;
}

void ListModel::selectAll() {
  for (Line& line : lines_) line.selected = true;
}

void ListModel::clearSelection() {
  for (Line& line : lines_) line.selected = false;
}

std::vector<long> ListModel::selectedData() const {
  std::vector<long> data;
  for (const Line& line : lines_)
    if (line.selected) data.push_back(line.data);
  return data;
}

void setListDialogScript(std::vector<ListDialogStep> steps) { gScript = std::move(steps); }

int runListDialog(ListModel& model, const std::function<bool(int item)>& onItem) {
  // Emptying the global first makes a script serve one run and lets the callback set the next one.
  std::vector<ListDialogStep> script = std::exchange(gScript, {});
  for (const ListDialogStep& step : script) {
    if (step.item == 0) {
      model.selectText(step.line);
      continue;
    }
    if (onItem(step.item)) return step.item;
  }
  // With the steps used up, the callback still hears of the cancel, but its answer is ignored.
  onItem(kListDialogCancel);
  return kListDialogCancel;
}

}  // namespace kyrelplatform
