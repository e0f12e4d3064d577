// The plug-ins' names for the system's output files
// (kyrelplatform/output_file.h): the writers of every plug-in go through
// that one road.
#pragma once

#include "kyrelplatform/output_file.h"

namespace kyrelplugin {

using kyrelplatform::CLocaleScope;
using kyrelplatform::failRenameAfter;
using kyrelplatform::OutputFile;
using kyrelplatform::OutputRun;

}  // namespace kyrelplugin
