#pragma once
// KFileDialog lives with the foundation's controls, where the script editor
// reaches it too.
#include "foundation/gui/file_dialog.h"
