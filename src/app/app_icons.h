#pragma once
// The program's icons, drawn at run time so that every size is sharp and no picture file
// has to ship beside the program.

#include <QIcon>

enum class ToolbarIcon { newAnimation, save, insertBranch, deleteBranch, deviceSettings };

QIcon toolbarIcon(ToolbarIcon which);
// A turntable with an object on it, for the windows and the about box.
QIcon applicationIcon();
