// The run of a plug-in tool as the host's tool services see it (shared by
// the services and the loader that drives the run).
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "kyrelhost/command.h"
#include "kyrelhost/plugins.h"
#include "toolhost/records.h"

namespace kyrelhost::detail {

// A message the host owes the running tool.
struct PendingMessage {
  int message = 0;
  int sender = 0;
  int item = 0;
  int dialog = 0;  // the dialog of an EDLG
  std::string text;
};

struct ToolRun {
  int toolId = 0;
  RunOptions options;
  // The event handed to the tool and the text _TRUN_protoGetResult answers
  // for it.
  TOOLEVENT event{};
  std::string eventText;
  CommandText outgoing;  // the command of the next protoSend
  CommandText result;
  bool returned = false;
  std::deque<PendingMessage> pending;
  RunReport* report = nullptr;
};

// The run being served; null between runs.
extern ToolRun* gRun;

// After PREN: the hook cells and printInfos are cleared.
void endPrintRun();

// The id the stand-in host gives the host tool gToolNames[index].
int hostToolId(int index);

}  // namespace kyrelhost::detail
